// The sentence a refusing API server meant for people: the `message` of the Status object it sends as
// the body of most non-2xx answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::client {

// The non-empty `message` of a body that is a JSON object of kind "Status"; none for anything else
// (a proxy's HTML page, plain text, a truncated body).
std::optional<std::string> statusMessage(std::string_view body);

} // namespace dorvane::client
