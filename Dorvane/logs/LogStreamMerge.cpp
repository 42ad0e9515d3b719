/*
 * Runs the per-container readers behind one log capture and builds the requests they send. The
 * constructor creates the shared mailbox, then spawns one produce coroutine for each input. Each
 * coroutine and the merge object share ownership of the mailbox and of an atomic count of
 * unfinished producers, and that count decides when the mailbox's input closes. A container's
 * opening state arrives through onOpen, its records through push, and its end or failure through
 * setState. The free functions at the end turn a LogSource into the query, path and lazy line
 * reader that a MakeStream needs.
 */
#include "Dorvane/logs/LogStreamMerge.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/logs/LogSource.h"
#include "Platform/async/DetachedTask.h"
#include "Platform/async/PinnedLoopGroup.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

namespace dorvane::logs {

namespace asio = boost::asio;

namespace {

asio::awaitable<void> produce(std::shared_ptr<BoundedLogMailbox> mailbox,
                              std::shared_ptr<std::atomic<std::size_t>> remaining, std::string container,
                              bool named, client::PullLogLines lines)
{
    // Works as a scope guard, so the count drops on every way out of the coroutine, the early
    // return for cancellation included. fetch_sub returns the value before the subtraction: three
    // producers see 3, 2 and 1, and the one that sees 1 closes the input. The references stay
    // valid because the shared pointers are coroutine parameters, which outlive its locals.
    struct LastOneCloses {
        BoundedLogMailbox& mailbox;
        std::atomic<std::size_t>& remaining;
        ~LastOneCloses()
        {
            if (remaining.fetch_sub(1) == 1)
                mailbox.closeInput();
        }
    } lastOneCloses{*mailbox, *remaining};

    // Carries the error out of the handler, because co_await is not allowed inside a catch block
    // and the cancellation check below needs one.
    std::exception_ptr failure;
    try {
        const std::optional<std::string> recordContainer = named ? std::optional(container) : std::nullopt;
        // A chunk at a time, on the loop the connection lives on: a read, the cutting of its lines
        // and the next read follow each other on one thread; one lock per received chunk.
        for (auto batch = co_await lines.nextLines(); !batch.empty(); batch = co_await lines.nextLines())
            mailbox->push(LogRecord::makeAll(recordContainer, std::move(batch)));
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled reader ends without a word: its capture was abandoned, not broken.
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        co_return;
    // The state goes in before lastOneCloses is destroyed, so the last producer reports its
    // outcome while the input is still open.
    mailbox->setState(failure ? LogConnectionState::failed(client::exceptionText(failure)) : LogConnectionState::ended(),
                      container);
}

// Takes the callback by value so that the coroutine frame owns it and does not depend on the
// lambda that made the call.
asio::awaitable<void> announceOpen(std::function<void()> onOpen)
{
    if (onOpen)
        onOpen();
    co_return;
}

} // namespace

LogStreamMerge::LogStreamMerge(std::vector<Input> inputs, LogConnectionState openedState, bool namedRecords,
                               MakeStream makeStream, asio::any_io_executor consumer)
    : remaining_(std::make_shared<std::atomic<std::size_t>>(inputs.size()))
{
    std::set<std::string> names;
    for (const auto& input : inputs)
        names.insert(input.container);
    mailbox_ = BoundedLogMailbox::create(std::move(names), std::move(consumer));
    // Without producers nobody would bring the count down to zero and close the input, so it is
    // closed here.
    if (inputs.empty()) {
        mailbox_->closeInput();
        return;
    }
    for (auto& input : inputs) {
        // Holds the mailbox weakly: a response head that arrives after the mailbox is gone changes
        // nothing.
        auto onOpen = [weak = std::weak_ptr(mailbox_), openedState, container = input.container] {
            if (auto mailbox = weak.lock())
                mailbox->setState(openedState, container);
        };
        auto loop = async::PinnedLoopGroup::shared().next().get_executor();
        auto lines = makeStream(input.container, input.query, loop, std::move(onOpen));
        // The count already holds the number of inputs before the first spawn, so a producer that
        // finishes early cannot take itself for the last one.
        producers_.push_back(async::DetachedTask::spawn(
            loop, produce(mailbox_, remaining_, input.container, namedRecords, std::move(lines)), "log stream"));
    }
}

LogStreamMerge::~LogStreamMerge()
{
    // Cancelling does not wait for the producers. They may outlive this object, which is why they
    // own the mailbox and the count jointly with it.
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
    // A query carries exactly one of the two keys: a previous instance is read to its end, a
    // current one is followed.
    query.emplace(source.previous ? "previous" : "follow", "true");
    if (source.timestamps)
        query.emplace("timestamps", "true");
    if (source.sinceSeconds)
        query.emplace("sinceSeconds", std::to_string(*source.sinceSeconds));
    return query;
}

std::string logRequestPath(const LogSource& source)
{
    return client::ApiPath::checked("/api/v1", {"namespaces", source.namespaceName(), "pods", source.podName(), "log"});
}

client::PullLogLines makeLineStream(const client::DynamicClient& client, std::string path, client::Query query,
                                    asio::any_io_executor loop, std::function<void()> onOpen)
{
    auto open = [client, path = std::move(path), query = std::move(query), loop = std::move(loop),
                 onOpen = std::move(onOpen)]() -> asio::awaitable<client::StreamingResponse> {
        // Wraps the plain callback in an awaitable, the form in which the client takes its open
        // handler.
        std::function<asio::awaitable<void>()> opened = [onOpen] { return announceOpen(onOpen); };
        return client.openStreamingResponseOn(loop, path, query, "application/json", std::move(opened));
    };
    return client::PullLogLines(std::move(open), client.diagnostics(), client.limits().lineBytes);
}

} // namespace dorvane::logs
