#include "Dorvane/client/ApiPath.h"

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

} // namespace dorvane::client
