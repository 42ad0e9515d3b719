#include "Dorvane/client/DynamicClientError.h"

#include "Dorvane/client/StatusMessage.h"

namespace dorvane::client {

DynamicClientError::DynamicClientError(Kind kind, std::uint64_t code, std::string text, const std::string& description)
    : std::runtime_error(description), kind_(kind), code_(code), text_(std::move(text))
{
}

DynamicClientError DynamicClientError::badURL(std::string path)
{
    const std::string description = "Could not build request URL for " + path;
    return DynamicClientError(Kind::badURL, 0, std::move(path), description);
}

DynamicClientError DynamicClientError::httpStatus(std::uint64_t code, std::string body)
{
    // A Status body reads as its message: the raw JSON would bury the reason in braces and quotes.
    const std::string description = "HTTP " + std::to_string(code) + ": " + statusMessage(body).value_or(body);
    return DynamicClientError(Kind::httpStatus, code, std::move(body), description);
}

DynamicClientError DynamicClientError::conflict(std::string body)
{
    const std::string description = "HTTP 409 (conflict): " + statusMessage(body).value_or(body);
    return DynamicClientError(Kind::conflict, 409, std::move(body), description);
}

} // namespace dorvane::client
