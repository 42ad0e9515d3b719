// One request as the API layer sees it, and its answer (or the watch it opens).
#pragma once

#include "tests/support/Authenticator.h"
#include "tests/support/FieldSelector.h"
#include "tests/support/LabelSelector.h"
#include "tests/support/MediaType.h"
#include "tests/support/QueryBoolean.h"
#include "tests/support/ResourceRegistry.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kubetest {

class ResponseStream;
class UpgradeSession;

struct ApiRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string rawQuery;                          // as sent, for repeated parameters
    std::map<std::string, std::string> headers;   // lower-case names
    std::string body;
    UserInfo user;

    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    std::string param(const std::string& name) const {
        auto found = query.find(name);
        return found == query.end() ? std::string() : found->second;
    }
    // A boolean query parameter, as the API server reads one (see queryBoolean).
    bool flag(const std::string& name) const { return queryBoolean(rawQuery, name); }
};

struct WatchPlan {
    ResourceType type;
    std::string namespaceName;
    std::optional<std::uint64_t> fromVersion;   // none: start with the current objects
    LabelSelector labels;
    FieldSelector fields;
    bool bookmarks = false;
    bool initialEventsEnd = false;              // sendInitialEvents: mark the end of the replay
    std::chrono::seconds timeout{1800};
    OutputFormat format;
    // Turns a stored object into the one a second view of its kind shows (events.k8s.io Events); none: as stored.
    boost::json::object (*view)(const boost::json::object&) = nullptr;
};

struct ApiResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<WatchPlan> watch;
    std::shared_ptr<ResponseStream> stream;        // a body written as it is produced (chunked)
    std::shared_ptr<UpgradeSession> upgrade;       // a WebSocket session that takes the connection over
};

}  // namespace kubetest
