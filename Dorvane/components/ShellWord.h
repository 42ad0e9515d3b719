// One word of a command line as a POSIX shell reads it back: names from a cluster may hold spaces,
// ";", "$(...)" or quotes, and a copied command must do what its text says when it is pasted.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::components {

/// `word` unchanged when it holds only [A-Za-z0-9._:/=@+-] (and is not empty); otherwise in single
/// quotes, each "'" written as '\''.
std::string shellWord(std::string_view word);

} // namespace dorvane::components
