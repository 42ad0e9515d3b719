/*
 * Builds request paths one checked segment at a time, with checked() turning a refused segment
 * into the client's own error.
 */
#include "Dorvane/client/ApiPath.h"

#include "Dorvane/client/DynamicClientError.h"

#include <stdexcept>

namespace dorvane::client {

ApiPath& ApiPath::segment(std::string_view segment)
{
    if (segment.empty() || segment == "." || segment == ".." || segment.find('/') != std::string_view::npos)
        throw std::invalid_argument("not a single path segment: \"" + std::string(segment) + "\"");
    text_ += '/';
    text_ += segment;
    return *this;
}

std::string ApiPath::checked(std::string root, std::initializer_list<std::string_view> segments)
{
    // Copies root, so the handler can still join the full path for the error: "/api/v1" with
    // "pods" and "a/b" is reported as "/api/v1/pods/a/b".
    ApiPath path(root);
    try {
        for (std::string_view segment : segments)
            path.segment(segment);
    } catch (const std::invalid_argument&) {
        for (std::string_view segment : segments) {
            root += '/';
            root += segment;
        }
        throw DynamicClientError::badURL(std::move(root));
    }
    return path.text();
}

} // namespace dorvane::client
