// What a paste inserts from the clipboard's URLs and text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorinex {

// Local file URLs become their paths, shell-quoted where needed; any other URL pastes as its own
// text. Several are joined by single spaces. Without URLs, the plain text; else none.
std::optional<std::string> pasteText(const std::vector<std::string>& urls, const std::optional<std::string>& plainText);

// A path as one shell word: unchanged when it holds only safe characters, else single-quoted.
std::string shellQuoted(std::string_view path);

// The path of a local "file:" URL, percent-decoded; none for any other URL.
std::optional<std::string> localFilePath(std::string_view url);

} // namespace sorinex
