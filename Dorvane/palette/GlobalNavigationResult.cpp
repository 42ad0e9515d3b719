#include "Dorvane/palette/GlobalNavigationResult.h"

#include "Dorvane/components/FuzzyMatch.h"

namespace dorvane::palette {

namespace {

std::string trimWhiteSpace(std::string_view text)
{
    constexpr std::string_view space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

} // namespace

std::string GlobalNavigationResult::id() const
{
    switch (kind) {
    case Case::context:
        return "ctx:" + name;
    case Case::workspace:
        return "ws:" + workspaceID;
    case Case::fleet:
        return "fleet";
    }
    return {};
}

std::vector<GlobalNavigationResult> GlobalNavigationResult::results(std::string_view query,
                                                                    const std::vector<std::string>& contexts,
                                                                    const std::vector<PaletteWorkspace>& workspaces,
                                                                    bool contextsOnly, bool fleetOffered)
{
    const std::string trimmed = trimWhiteSpace(query);
    // The score decides membership only; the order stays as given.
    const auto listed = [&](std::string_view candidate) {
        return trimmed.empty() || components::fuzzyMatchScore(candidate, trimmed).has_value();
    };
    std::vector<GlobalNavigationResult> list;
    for (const auto& name : contexts)
        if (listed(name))
            list.push_back(context(name));
    if (contextsOnly)
        return list;
    for (const auto& entry : workspaces)
        if (listed(entry.name))
            list.push_back(workspace(entry));
    if (fleetOffered && listed("Fleet"))
        list.push_back(fleet());
    return list;
}

} // namespace dorvane::palette
