// The failure of a watch that the server kept open well past its own timeout.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane::watch {

struct WatchStreamDeadline {
    class Expired : public std::runtime_error {
    public:
        Expired() : std::runtime_error("Watch recovery deadline exceeded") {}
        std::string description() const { return what(); }
    };
};

} // namespace dorvane::watch
