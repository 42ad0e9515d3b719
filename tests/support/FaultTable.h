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
    // The fault for this request, counting one use of it: an exact path wins over a prefix, a longer
    // prefix over a shorter, then a fault naming query values over one that does not, then a scoped one.
    // `watch` is the request's watch parameter as the server reads it.
    std::optional<Fault> take(const std::string& method, const std::string& path,
                              const std::map<std::string, std::string>& query, bool watch);

private:
    std::mutex mutex_;
    std::multimap<std::string, Fault> faults_;
};

}  // namespace kubetest
