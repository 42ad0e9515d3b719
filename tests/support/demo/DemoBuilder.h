// The time and randomness the demo cluster is made with: uids, name suffixes and timestamps come from
// here, so that a fixed clock and seed give the same cluster every time.
#pragma once

#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace kubetest {

class DemoBuilder {
public:
    using Clock = std::chrono::system_clock;

    DemoBuilder(std::function<Clock::time_point()> clock, std::uint64_t seed);

    Clock::time_point now() const { return clock_(); }
    // RFC 3339 of `age` before now.
    std::string ago(std::chrono::seconds age) const;
    std::string uid();
    // Five characters as a controller's generated names end in.
    std::string suffix();
    // A number in [0, bound).
    std::uint64_t below(std::uint64_t bound);

    // Metadata of a new object, created `age` ago.
    boost::json::object meta(const std::string& ns, const std::string& name, std::chrono::seconds age,
                             boost::json::object labels = {});

private:
    std::function<Clock::time_point()> clock_;
    std::mt19937_64 random_;
};

}  // namespace kubetest
