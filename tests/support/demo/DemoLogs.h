// The logs of the demo's containers: each writes at its app's pace in its app's style (access lines,
// levelled lines, database lines), a line made from the pod, container and line number so that it
// reads the same on every request; a restarted container keeps the log of its previous instance.
#pragma once

#include "tests/support/subresources/SubresourceTypes.h"

#include <boost/json/object.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kubetest {

class DemoLogs {
public:
    using Clock = std::chrono::system_clock;

    explicit DemoLogs(std::function<Clock::time_point()> clock) : clock_(std::move(clock)) {}

    // The log of a container of `pod`; none for a container the pod does not have.
    std::optional<LogScript> script(const boost::json::object& pod, const std::string& container) const;

    // Line `n` of a container's log, written at `at`.
    static std::string line(const std::string& image, const std::string& seed, std::uint64_t n, Clock::time_point at);

private:
    std::function<Clock::time_point()> clock_;
};

}  // namespace kubetest
