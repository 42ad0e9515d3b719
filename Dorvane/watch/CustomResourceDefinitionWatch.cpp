/*
 * Runs list, discovery and watch as one cycle and repeats it after a pause for as long as the task
 * is not cancelled. No resource version is carried from one cycle to the next, so a version the
 * server no longer accepts costs one cycle at most. Cancellation is checked after the list and
 * after discovery, so a cancelled task does not apply a catalogue it had been fetching.
 */
#include "Dorvane/watch/CustomResourceDefinitionWatch.h"

#include "Dorvane/watch/ResourceWatcher.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/Sleep.h"

namespace dorvane::watch {
namespace {

// One cycle up to the end of its watch. Failures end the cycle; the caller pauses either way.
boost::asio::awaitable<void> cycle(const std::weak_ptr<CatalogSession>& session,
                                   const std::shared_ptr<WatchClient>& client,
                                   const CustomResourceDefinitionWatch::Discover& discover,
                                   const WatchStreamEnvironment& environment)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    // Only the list's resource version is used.
    Query listQuery;
    listQuery["limit"] = "1";
    KubeTable list = co_await client->getTable(CustomResourceDefinitionWatch::path, std::move(listQuery),
                                               ResourceWatcher::tableAccept);
    if (async::isCancelled(cancellation))
        co_return;
    // Without a version there is no point to watch from, so the cycle ends before discovery and
    // the session keeps its catalogue.
    if (!list.metadata || !list.metadata->resourceVersion || list.metadata->resourceVersion->empty())
        co_return;
    const std::string version = *list.metadata->resourceVersion;

    // Discovery comes after the list on purpose: a definition added while it runs is newer than
    // the version taken above, so the watch reports it and a refresh follows. Taken the other way
    // round, that change could be missed.
    auto kinds = co_await discover();
    if (async::isCancelled(cancellation))
        co_return;
    if (auto alive = session.lock())
        alive->applyCatalog(std::move(kinds));

    Query watchQuery;
    watchQuery["allowWatchBookmarks"] = "true";
    watchQuery["includeObject"] = "None";
    watchQuery["resourceVersion"] = version;
    // The server ends the watch after nine minutes; the next cycle then runs discovery again even
    // if no definition changed.
    watchQuery["timeoutSeconds"] = "540";
    auto stream = openTableWatchStream(client, CustomResourceDefinitionWatch::path, std::move(watchQuery),
                                       ResourceWatcher::tableAccept, environment);
    for (;;) {
        auto batch = co_await stream.next();
        if (!batch)
            co_return;
        for (const auto& event : *batch) {
            if (async::isCancelled(cancellation))
                co_return;
            switch (event.kind) {
            case TableWatchEvent::Kind::added:
            case TableWatchEvent::Kind::modified:
            case TableWatchEvent::Kind::deleted:
                // One pending refresh absorbs every change that arrives before it runs.
                if (auto alive = session.lock(); alive && !alive->hasCatalogRefreshTask())
                    alive->startCatalogRefresh();
                break;
            case TableWatchEvent::Kind::bookmark:
                break;
            // Leaving drops the stream and the rest of the batch; the caller's next cycle lists
            // again for a new version.
            case TableWatchEvent::Kind::error:
                co_return;
            }
        }
    }
}

} // namespace

boost::asio::awaitable<void> CustomResourceDefinitionWatch::run(std::weak_ptr<CatalogSession> session,
                                                                std::shared_ptr<WatchClient> client, Discover discover,
                                                                async::Clock::Duration retryDelay,
                                                                WatchStreamEnvironment environment)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    while (!async::isCancelled(cancellation)) {
        try {
            co_await cycle(session, client, discover, environment);
        } catch (...) {
            async::ignoreFailure("nothing is shown: the catalogue stays as it was until the next cycle");
        }
        // A cancelled cycle may return early or throw, and both ways lead here, so the pause is
        // not begun.
        if (async::isCancelled(cancellation))
            co_return;
        bool pauseEnded = true;
        try {
            co_await environment.clock.sleep(retryDelay);
        } catch (...) {
            pauseEnded = false;
        }
        if (!pauseEnded)
            co_return;
    }
}

} // namespace dorvane::watch
