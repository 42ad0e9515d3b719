#include "Dorvane/sections/SectionBuilders.h"

#include <charconv>

namespace dorvane::sections {

std::string formatByteSize(std::int64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    const bool kibibytes = bytes < 1024 * 1024;
    const double value = double(bytes) / (kibibytes ? 1024.0 : 1048576.0);
    // to_chars, not printf: the decimal point is a point in every locale the user runs under.
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
    return std::string(text, end) + (kibibytes ? " KiB" : " MiB");
}

std::optional<RelatedObjectsBlock> ownedPodsBlock(const std::optional<std::string>& namespaceName,
                                                  const std::optional<std::string>& selectorText)
{
    if (!selectorText)
        return std::nullopt;
    return RelatedObjectsBlock{"Pods", "pods", namespaceName, selectorText, std::nullopt, std::nullopt,
                               "No pods match the selector."};
}

} // namespace dorvane::sections
