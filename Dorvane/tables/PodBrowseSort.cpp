#include "Dorvane/tables/PodBrowseSort.h"

namespace dorvane::tables {

std::string_view PodBrowseSort::rawValue(Compatibility compatibility)
{
    switch (compatibility) {
    case Compatibility::shared:
        return "shared";
    case Compatibility::typedOnly:
        return "typedOnly";
    case Compatibility::genericOnly:
        return "genericOnly";
    }
    return "shared";
}

std::optional<PodBrowseSort::Compatibility> PodBrowseSort::compatibilityNamed(std::string_view rawValue)
{
    if (rawValue == "shared")
        return Compatibility::shared;
    if (rawValue == "typedOnly")
        return Compatibility::typedOnly;
    if (rawValue == "genericOnly")
        return Compatibility::genericOnly;
    return std::nullopt;
}

} // namespace dorvane::tables
