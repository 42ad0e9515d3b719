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

// The text `message` member, empty or not, of the JSON object that runs from the text's first "{"
// to its end, whatever its kind; none without one. How a refusal's text is read where the server's
// words are shown as they are (a denied list).
std::optional<std::string> refusalMessage(std::string_view text);

} // namespace dorvane::client
