// Keeps a session's kind catalogue in step with its CustomResourceDefinitions: list them for a
// resource version, discover and apply the kinds, then watch the definitions and ask the session
// for a delayed refresh on every change. Every failure, and the normal end of the watch, leads to
// the retry delay and a fresh cycle. Runs on the main thread until its task is cancelled.
#pragma once

#include "Dorvane/watch/CatalogSession.h"
#include "Dorvane/watch/WatchClient.h"
#include "Dorvane/watch/WatchStream.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace dorvane::watch {

struct CustomResourceDefinitionWatch {
    // Discovery of the served kinds with the loop's client; can fail.
    using Discover = std::function<boost::asio::awaitable<std::vector<client::ResourceKind>>()>;

    static constexpr const char* path = "/apis/apiextensions.k8s.io/v1/customresourcedefinitions";

    // Never fails; returns when cancelled. The session is held weakly throughout.
    static boost::asio::awaitable<void> run(std::weak_ptr<CatalogSession> session, std::shared_ptr<WatchClient> client,
                                            Discover discover, async::Clock::Duration retryDelay,
                                            WatchStreamEnvironment environment = WatchStreamEnvironment::standard());
};

} // namespace dorvane::watch
