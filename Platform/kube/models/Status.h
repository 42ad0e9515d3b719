// The Status an API server answers a failed (or some successful) request with.
#pragma once

#include "Platform/kube/models/ListMeta.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::kube {

struct StatusCause {
    std::optional<std::string> reason; // "FieldValueInvalid", ...
    std::optional<std::string> message;
    std::optional<std::string> field;  // "spec.ports[0].port"

    friend bool operator==(const StatusCause&, const StatusCause&) = default;
    static StatusCause fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct StatusDetails {
    std::optional<std::string> name;
    std::optional<std::string> group;
    std::optional<std::string> kind;
    std::optional<std::string> uid;
    std::vector<StatusCause> causes;
    std::optional<std::int64_t> retryAfterSeconds;

    friend bool operator==(const StatusDetails&, const StatusDetails&) = default;
    static StatusDetails fromJSON(const boost::json::value& value, const std::string& path = {});
};

struct Status {
    std::optional<std::string> apiVersion;
    std::optional<std::string> kind;
    ListMeta metadata;
    std::optional<std::string> status; // "Success" or "Failure"
    std::optional<std::string> message;
    std::optional<std::string> reason; // "NotFound", "Conflict", "Invalid", ...
    std::optional<StatusDetails> details;
    std::optional<std::int64_t> code;

    friend bool operator==(const Status&, const Status&) = default;
    static Status fromJSON(const boost::json::value& value, const std::string& path = {});
};

} // namespace dorvane::kube
