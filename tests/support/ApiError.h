// An API failure answered with a Status body, and the builders of the server's usual ones.
#pragma once

#include "tests/support/ManagedFields.h"

#include <boost/json/object.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace kubetest {

struct ResourceType;

class ApiError : public std::runtime_error {
public:
    // A Status without `details` leaves the member out, as the server does for 401 and 400 answers.
    ApiError(int code, std::string reason, std::string message, std::optional<boost::json::object> details = std::nullopt);

    int code() const { return code_; }
    const std::string& reason() const { return reason_; }
    // The Status document, as the server writes it.
    boost::json::object status() const;

    static ApiError badRequest(std::string message);
    static ApiError notFound(const ResourceType& type, const std::string& name);
    static ApiError notFoundPath();
    static ApiError alreadyExists(const ResourceType& type, const std::string& name);
    // 409 for a stale resourceVersion, or (with `why`) a failed precondition.
    static ApiError conflict(const ResourceType& type, const std::string& name, const std::string& why = {});
    static ApiError invalid(const ResourceType& type, const std::string& name, const std::string& field,
                            const std::string& causeType, const std::string& detail);
    // 409 for a server-side apply whose fields other managers own with other values.
    static ApiError applyConflict(const std::vector<ManagedFields::Conflict>& conflicts);
    static ApiError methodNotAllowed();
    static ApiError unsupportedMediaType(bool patch);
    static ApiError notAcceptable();
    static ApiError gone(const std::string& message);
    static ApiError unauthorized();

private:
    int code_;
    std::string reason_;
    std::optional<boost::json::object> details_;
};

}  // namespace kubetest
