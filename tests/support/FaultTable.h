// The fault switches of a running server, by path.
#pragma once

#include "tests/support/TestApiServer.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kubetest {

class FaultTable {
public:
    void set(const std::string& path, Fault fault);
    void clear(const std::string& path);
    void clearAll();
    // The fault for this request, counting one use of it; an exact path wins over a prefix.
    std::optional<Fault> take(const std::string& method, const std::string& path);

private:
    std::mutex mutex_;
    std::map<std::string, Fault> faults_;
};

}  // namespace kubetest
