#include "Platform/yaml/Mark.h"

namespace dorvane::yaml {

std::string describe(const Mark& mark)
{
    if (!mark.known())
        return {};
    return "line " + std::to_string(mark.line) + ", column " + std::to_string(mark.column);
}

} // namespace dorvane::yaml
