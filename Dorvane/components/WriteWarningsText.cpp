#include "Dorvane/components/WriteWarningsText.h"

namespace dorvane::components {

std::string WriteWarningsText::heading(std::size_t count)
{
    if (count == 1)
        return "The server returned a warning:";
    return "The server returned " + std::to_string(count) + " warnings:";
}

} // namespace dorvane::components
