// A server that tries to exhaust a client's discovery: no aggregated group document, and many extra
// legacy groups whose resource lists are valid but large and answered slowly, so that a client
// fetching them all at once is seen doing so.
#pragma once

#include "tests/support/ApiExchange.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

namespace kubetest {

class HostileDiscovery {
public:
    struct Settings {
        std::size_t groups = 0;         // 0 turns it off
        std::size_t bytesPerGroup = 0;  // the size of each group's resource list
        std::chrono::milliseconds holdFor{50};
    };

    void configure(Settings settings);
    // The answer to a discovery request while on; none for every other request.
    std::optional<ApiResponse> answer(const ApiRequest& request) const;
    // Whether `path` is one of the slow group documents.
    bool isGroupDocument(const std::string& path) const;
    std::chrono::milliseconds holdFor() const;

    // Brackets the serving of one group document, counting how many overlap.
    void enter();
    void leave();
    std::size_t peakConcurrency() const { return peak_; }

private:
    Settings settings() const;

    mutable std::mutex mutex_;
    Settings settings_;
    std::atomic<std::size_t> inFlight_{0};
    std::atomic<std::size_t> peak_{0};
};

}  // namespace kubetest
