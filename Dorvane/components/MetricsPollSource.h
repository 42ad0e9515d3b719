// What the polling cards read of their cluster session: the client they ask and whether the metrics
// API answers, each with its change signal. Narrower than the session, so that the cards' models
// stay below it.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Platform/async/Signal.h"

#include <memory>
#include <optional>

namespace dorvane::components {

struct MetricsPollSource {
    std::shared_ptr<const void> owner; // keeps everything below alive
    const std::optional<client::DynamicClient>* client = nullptr;
    async::Signal<void()>* clientChanged = nullptr;
    const std::optional<bool>* metricsAvailable = nullptr;
    async::Signal<void()>* metricsAvailableChanged = nullptr;
};

} // namespace dorvane::components
