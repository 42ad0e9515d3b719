/*
 * Drives one capture from start to finish against a buffer model that it refers to only weakly. It
 * begins a run, and either finishes it at once when there is nothing to request or builds a
 * LogStreamMerge, attaches it and consumes it until the streams are done. The token from begin
 * goes along with every later call, which ties each of them to this run. The model is locked for
 * the setup, released during the long wait and locked again for the final finish.
 */
#include "Dorvane/logs/LogStreams.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/logs/LogBufferModel.h"
#include "Dorvane/logs/LogStreamMerge.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>

namespace dorvane::logs {

namespace asio = boost::asio;

asio::awaitable<void> startLogStreams(LogSource source, bool paused, std::optional<client::DynamicClient> client,
                                      async::WeakOwner<LogBufferModel> weak)
{
    // A task cancelled before its first step must not begin a run on the model.
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        co_return;
    auto model = weak.lock();
    if (!model)
        co_return;
    // A previous instance is a finished snapshot: the pause switch means nothing there.
    const bool holds = paused && !source.previous;
    // The run begins before the checks, so even a capture that sends nothing has a token to finish
    // under.
    const auto token = model->begin(source, holds);
    // LogSurfaceModel passes a single empty name when the pod has no containers, so the list {""}
    // is as unusable as an empty one.
    const bool unusable = source.containers.empty() ||
                          std::any_of(source.containers.begin(), source.containers.end(),
                                      [](const std::string& name) { return name.empty(); });
    if (holds || !client || unusable) {
        model->finish(token);
        co_return;
    }

    std::string path;
    try {
        path = logRequestPath(source);
    } catch (const client::DynamicClientError& unaddressable) {
        // Nothing is sent: every container says why.
        for (const auto& container : source.containers)
            model->setState(LogConnectionState::failed(unaddressable.what()), container, token);
        model->finish(token);
        co_return;
    }
    const auto opened = source.previous ? LogConnectionState::loadingSnapshot() : LogConnectionState::streaming();
    std::vector<LogStreamMerge::Input> inputs;
    for (const auto& container : source.containers)
        inputs.push_back({container, makeLogQuery(source, container)});
    // The path is the same for all containers. The container name is ignored here because
    // makeLogQuery has already put it into the query.
    auto makeStream = [client = *client, path = std::move(path)](const std::string&, const client::Query& query,
                                                                 asio::any_io_executor loop,
                                                                 std::function<void()> onOpen) {
        return makeLineStream(client, path, query, std::move(loop), std::move(onOpen));
    };
    // Only a merge of several containers names each record's container (and weighs the name).
    const bool named = source.containers.size() > 1;
    auto merge =
        std::make_shared<LogStreamMerge>(std::move(inputs), opened, named, std::move(makeStream), async::mainExecutor());
    model->attach(merge, token);
    // Gives up the strong reference before the wait, which can last as long as the pod runs. Kept
    // in this frame, it would hold the model alive for all that time.
    model.reset();
    co_await LogBufferModel::consume(weak, std::move(merge), token);
    // The model may have been destroyed during the wait, and then there is no run left to finish.
    if (auto after = weak.lock())
        after->finish(token);
}

} // namespace dorvane::logs
