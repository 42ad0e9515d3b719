#include "tests/support/FaultTable.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <tuple>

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
    auto [first, last] = faults_.equal_range(path);
    for (auto it = first; it != last;) {
        if (it->second.scope == fault.scope && it->second.query == fault.query) it = faults_.erase(it);
        else ++it;
    }
    faults_.emplace(path, std::move(fault));
}

void FaultTable::clear(const std::string& path) {
    std::lock_guard lock(mutex_);
    faults_.erase(path);
}

void FaultTable::clearAll() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultTable::take(const std::string& method, const std::string& path,
                                      const std::map<std::string, std::string>& query, bool watch) {
    std::lock_guard lock(mutex_);
    auto parameter = [&](const std::string& name) {
        auto found = query.find(name);
        return found == query.end() ? std::string() : found->second;
    };
    bool watching = method == "GET" && watch;
    auto applies = [&](const Fault& fault) {
        if (!fault.method.empty() && fault.method != method) return false;
        if (fault.times == 0) return false;
        if (fault.scope == FaultScope::watch && !watching) return false;
        if (fault.scope == FaultScope::list && (method != "GET" || watching)) return false;
        for (const auto& [name, value] : fault.query)
            if (parameter(name) != value) return false;
        return true;
    };
    // Ranks a fault that applies: longer matched paths first, exact paths above every prefix.
    auto rank = [&](const std::string& key, const Fault& fault) {
        bool exact = key == path;
        std::size_t matched = exact ? key.size() + 1 : key.size() - 1;
        return std::tuple(matched, !fault.query.empty(), fault.scope != FaultScope::every);
    };
    auto chosen = faults_.end();
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        const std::string& key = it->first;
        bool exact = key == path;
        bool prefix = !key.empty() && key.back() == '*' && path.compare(0, key.size() - 1, key, 0, key.size() - 1) == 0;
        if ((!exact && !prefix) || !applies(it->second)) continue;
        if (chosen == faults_.end() || rank(key, it->second) >= rank(chosen->first, chosen->second)) chosen = it;
    }
    if (chosen == faults_.end()) return std::nullopt;
    Fault fault = chosen->second;
    if (chosen->second.times > 0) --chosen->second.times;
    return fault;
}

}  // namespace kubetest
