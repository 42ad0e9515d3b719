#include "Dorvane/sections/SectionBuilders.h"

#include <cstdio>

namespace dorvane::sections {

std::string formatByteSize(std::int64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    char text[48];
    // snprintf of the C locale: the program never sets another numeric locale.
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / 1048576.0);
    return text;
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
