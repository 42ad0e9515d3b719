// Quoting for the command lines the user copies into a POSIX shell.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::editing {

// The word as it is when it holds only characters no shell treats specially, else in single quotes
// with every ' written as '\'' (a quote in the text cannot end the quoting). The empty word is ''.
std::string shellQuoted(std::string_view word);

} // namespace dorvane::editing
