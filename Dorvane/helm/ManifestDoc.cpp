#include "Dorvane/helm/ManifestDoc.h"

#include "Dorvane/components/JoinedText.h"

#include <vector>

namespace dorvane::helm {

std::string ManifestDoc::title() const
{
    std::vector<std::string> parts;
    if (kind)
        parts.push_back(*kind);
    if (name)
        parts.push_back(*name);
    if (!parts.empty())
        return components::joined(parts, " \u00b7 ");
    if (source)
        return *source;
    return "Document " + std::to_string(index + 1);
}

} // namespace dorvane::helm
