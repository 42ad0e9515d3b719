// What the selector filter button says about a session's selectors, and when its editor may clear.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::components {

struct SelectorSummary {
    std::optional<std::string> labelSelector;
    std::optional<std::string> fieldSelector;

    /// Either selector present and not empty.
    bool active() const;
    /// The filled symbol while active, the outline one otherwise.
    std::string symbolName() const;
    /// "Label / field selectors", or "Active: -l …  --field-selector …" naming those that are set.
    std::string helpText() const;

    /// "Clear" is disabled exactly when both fields are empty and the session has no selectors.
    static bool canClear(std::string_view labelText, std::string_view fieldText, bool sessionHasSelectors);
};

} // namespace dorvane::components
