#include "Dorvane/logs/LogStreamMerge.h"

#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/logs/LogSource.h"
#include "Platform/async/DetachedTask.h"
#include "Platform/async/RunOn.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

namespace dorvane::logs {

namespace asio = boost::asio;

namespace {

// The rest of an open stream, read on its connection's strand: a read, the cutting of its lines
// and the next read then follow each other without waiting for another thread.
asio::awaitable<bool> readRest(BoundedLogMailbox& mailbox, client::PullLogLines& lines,
                               const std::optional<std::string>& container)
{
    for (auto batch = co_await lines.nextLines(); !batch.empty(); batch = co_await lines.nextLines())
        mailbox.push(LogRecord::makeAll(container, std::move(batch)));
    co_return true;
}

asio::awaitable<void> produce(std::shared_ptr<BoundedLogMailbox> mailbox,
                              std::shared_ptr<std::atomic<std::size_t>> remaining, std::string container,
                              bool named, client::PullLogLines lines)
{
    struct LastOneCloses {
        BoundedLogMailbox& mailbox;
        std::atomic<std::size_t>& remaining;
        ~LastOneCloses()
        {
            if (remaining.fetch_sub(1) == 1)
                mailbox.closeInput();
        }
    } lastOneCloses{*mailbox, *remaining};

    std::exception_ptr failure;
    try {
        const std::optional<std::string> recordContainer = named ? std::optional(container) : std::nullopt;
        // A chunk at a time: one lock and at most one wake-up of the consumer per received chunk.
        auto first = co_await lines.nextLines();
        if (!first.empty()) {
            mailbox->push(LogRecord::makeAll(recordContainer, std::move(first)));
            if (auto strand = lines.executor())
                co_await async::runOn(*strand, readRest(*mailbox, lines, recordContainer));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled reader ends without a word: its capture was abandoned, not broken.
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        co_return;
    mailbox->setState(failure ? LogConnectionState::failed(client::exceptionText(failure)) : LogConnectionState::ended(),
                      container);
}

asio::awaitable<void> announceOpen(std::function<void()> onOpen)
{
    if (onOpen)
        onOpen();
    co_return;
}

} // namespace

LogStreamMerge::LogStreamMerge(std::vector<Input> inputs, LogConnectionState openedState, bool namedRecords,
                               MakeStream makeStream, asio::any_io_executor consumer,
                               asio::any_io_executor readerExecutor)
    : remaining_(std::make_shared<std::atomic<std::size_t>>(inputs.size()))
{
    std::set<std::string> names;
    for (const auto& input : inputs)
        names.insert(input.container);
    mailbox_ = BoundedLogMailbox::create(std::move(names), std::move(consumer));
    if (inputs.empty()) {
        mailbox_->closeInput();
        return;
    }
    for (auto& input : inputs) {
        auto onOpen = [weak = std::weak_ptr(mailbox_), openedState, container = input.container] {
            if (auto mailbox = weak.lock())
                mailbox->setState(openedState, container);
        };
        auto lines = makeStream(input.container, input.query, std::move(onOpen));
        producers_.push_back(async::DetachedTask::spawn(
            asio::make_strand(readerExecutor),
            produce(mailbox_, remaining_, input.container, namedRecords, std::move(lines)), "log stream"));
    }
}

LogStreamMerge::~LogStreamMerge()
{
    cancelProducers();
    mailbox_->close();
}

void LogStreamMerge::cancelProducers()
{
    for (const auto& producer : producers_)
        producer->cancel();
}

client::Query makeLogQuery(const LogSource& source, const std::string& container)
{
    client::Query query{{"container", container}, {"tailLines", "1000"}};
    query.emplace(source.previous ? "previous" : "follow", "true");
    if (source.timestamps)
        query.emplace("timestamps", "true");
    if (source.sinceSeconds)
        query.emplace("sinceSeconds", std::to_string(*source.sinceSeconds));
    return query;
}

std::string logRequestPath(const LogSource& source)
{
    return "/api/v1/namespaces/" + source.namespaceName() + "/pods/" + source.podName() + "/log";
}

client::PullLogLines makeLineStream(const client::DynamicClient& client, std::string path, client::Query query,
                                    std::function<void()> onOpen)
{
    auto open = [client, path = std::move(path), query = std::move(query),
                 onOpen = std::move(onOpen)]() -> asio::awaitable<client::StreamingResponse> {
        std::function<asio::awaitable<void>()> opened = [onOpen] { return announceOpen(onOpen); };
        return client.openStreamingResponse(path, query, "application/json", std::nullopt, std::move(opened));
    };
    return client::PullLogLines(std::move(open), client.diagnostics(), client.limits().lineBytes);
}

} // namespace dorvane::logs
