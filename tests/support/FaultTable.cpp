#include "tests/support/FaultTable.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

namespace kubetest {

Fault Fault::withStatus(int status, std::string body) {
    Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

Fault Fault::hugeErrorBody(int status, std::size_t bytes) {
    boost::json::object document;
    document["kind"] = "Status";
    document["apiVersion"] = "v1";
    document["metadata"] = boost::json::object();
    document["status"] = "Failure";
    document["message"] = "";
    document["code"] = status;
    std::string text = json::write(document);
    // Pad the message so that the whole body has exactly the asked size.
    std::size_t padding = bytes > text.size() ? bytes - text.size() : 0;
    document["message"] = std::string(padding, 'x');
    Fault fault;
    fault.status = status;
    fault.body = json::write(document);
    return fault;
}

Fault Fault::invalidUtf8ErrorBody(int status) {
    Fault fault;
    fault.status = status;
    fault.body = std::string(R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"bad )") +
                 "\xC3\x28 \xFF\xFE \xE2\x82" + R"(","code":)" + std::to_string(status) + "}";
    return fault;
}

void FaultTable::set(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = std::move(fault);
}

void FaultTable::clear(const std::string& path) {
    std::lock_guard lock(mutex_);
    faults_.erase(path);
}

void FaultTable::clearAll() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultTable::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    auto applies = [&](const Fault& fault) { return (fault.method.empty() || fault.method == method) && fault.times != 0; };
    auto chosen = faults_.end();
    auto exact = faults_.find(path);
    if (exact != faults_.end() && applies(exact->second)) chosen = exact;
    if (chosen == faults_.end()) {
        std::size_t longest = 0;
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            const std::string& key = it->first;
            if (key.empty() || key.back() != '*') continue;
            std::string prefix = key.substr(0, key.size() - 1);
            if (path.compare(0, prefix.size(), prefix) == 0 && applies(it->second) && prefix.size() >= longest) {
                chosen = it;
                longest = prefix.size();
            }
        }
    }
    if (chosen == faults_.end()) return std::nullopt;
    Fault fault = chosen->second;
    if (chosen->second.times > 0) --chosen->second.times;
    return fault;
}

}  // namespace kubetest
