// The command palette's result engine: from the query, the window's inputs and the stored object
// searches, the ordered, sectioned list of results. Prefix words restrict the list to one section;
// otherwise sections follow in a fixed order, each ranked by the fuzzy score (kinds by short name
// first) and cut to its limit. Nothing is cached: every read computes the list again.
#pragma once

#include "Dorvane/palette/CommandPaletteResult.h"
#include "Dorvane/palette/PaletteInputs.h"
#include "Dorvane/palette/PaletteSearchResult.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::palette {

/// The object searches of one presentation, by search key.
using ObjectSearchStore = std::map<std::string, PaletteSearchResult<ObjectHit>>;

class CommandPaletteEngine {
public:
    /// Scores above every fuzzy score (at most 1000): a short name equal to the query, or starting with it.
    static constexpr std::int64_t exactShortNameScore = 2000;
    static constexpr std::int64_t shortNamePrefixScore = 800;

    CommandPaletteEngine(const PaletteInputs& inputs, const ObjectSearchStore& searches)
        : inputs_(inputs), searches_(searches)
    {
    }

    std::vector<CommandPaletteEntry> results(const std::string& query) const;

    /// The query split at the space character, empty pieces dropped; nothing else separates words.
    static std::vector<std::string> queryWords(std::string_view query);
    /// "ns", "namespace", "ctx", "context", "ws", "workspace", "workspaces", compared lower-cased.
    static bool isPrefixWord(std::string_view word);
    /// The kind of an object search: a first word that is no prefix word, resolved to a kind, and more words.
    std::optional<client::ResourceKind> objectQuery(const std::string& query) const;
    std::optional<client::ResourceKind> resolveKind(const std::string& word) const;
    /// "<context>|<kind id>|<namespace, '-' or '*'>|<label selector>|<field selector>".
    std::string objectSearchKey(const client::ResourceKind& kind) const;

    std::vector<CommandPaletteEntry> kindResults(const std::string& trimmedQuery) const;
    std::vector<CommandPaletteEntry> namespaceResults(const std::string& query, std::size_t limit) const;
    std::vector<CommandPaletteEntry> contextResults(const std::string& query, std::size_t limit) const;
    std::vector<CommandPaletteEntry> workspaceResults(const std::string& query, std::size_t limit) const;
    std::vector<CommandPaletteEntry> visibleObjectResults(const std::string& query) const;
    std::vector<CommandPaletteEntry> modeResults(const std::string& query) const;

private:
    std::optional<std::int64_t> kindScore(const client::ResourceKind& kind, const std::string& word) const;

    const PaletteInputs& inputs_;
    const ObjectSearchStore& searches_;
};

/// Spaces and tabs removed from both ends.
std::string trimSpacesAndTabs(std::string_view text);

} // namespace dorvane::palette
