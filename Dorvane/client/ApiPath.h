// A request path put together from segments, each checked to be one path segment: a name from a
// cluster or a user never adds a segment of its own, or climbs with "..", however it is spelled.
// (The client percent-encodes the rest when it sends the request.)
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace dorvane::client {

class ApiPath {
public:
    /// `root` is trusted text of the program's own ("/api/v1").
    explicit ApiPath(std::string root) : text_(std::move(root)) {}

    /// Appends "/<segment>"; std::invalid_argument for an empty segment, one holding "/", or "." / "..".
    ApiPath& segment(std::string_view segment);

    const std::string& text() const { return text_; }

    /// `root` and then each of `segments`; when one is not a single segment, DynamicClientError::badURL
    /// naming the path as joined, the client's own error for a path it cannot send, before any request.
    static std::string checked(std::string root, std::initializer_list<std::string_view> segments);

private:
    std::string text_;
};

} // namespace dorvane::client
