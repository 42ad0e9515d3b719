#include "Dorvane/palette/CommandPaletteEngine.h"

#include "Dorvane/components/FuzzyMatch.h"
#include "Dorvane/components/UnicodeText.h"

#include <algorithm>
#include <array>

namespace dorvane::palette {

namespace {

constexpr std::size_t prefixListLimit = 12;
constexpr std::size_t objectLimit = 10;
constexpr std::size_t favoriteLimit = 6;
constexpr std::size_t emptyQueryWorkspaceLimit = 5;
constexpr std::size_t kindLimit = 8;
constexpr std::size_t listedObjectLimit = 6;
constexpr std::size_t sectionLimit = 4;

template <typename T>
struct Scored {
    std::int64_t score;
    T value;
};

// Highest score first, input order among equals, then the first `limit`.
template <typename T>
std::vector<T> ranked(std::vector<Scored<T>> scored, std::size_t limit)
{
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    std::vector<T> values;
    for (auto& item : scored) {
        if (values.size() == limit)
            break;
        values.push_back(std::move(item.value));
    }
    return values;
}

bool listsAndWatches(const client::ResourceKind& kind)
{
    const auto has = [&](std::string_view verb) {
        return std::find(kind.verbs.begin(), kind.verbs.end(), verb) != kind.verbs.end();
    };
    return has("list") && has("watch");
}

void append(std::vector<CommandPaletteEntry>& list, std::vector<CommandPaletteEntry> more)
{
    list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::vector<CommandPaletteEntry> entries(const std::string& section, std::vector<CommandPaletteResult> results)
{
    std::vector<CommandPaletteEntry> list;
    list.reserve(results.size());
    for (auto& result : results)
        list.push_back({section, std::move(result)});
    return list;
}

} // namespace

std::string trimSpacesAndTabs(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> CommandPaletteEngine::queryWords(std::string_view query)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto end = query.find(' ', start);
        const auto piece = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty())
            words.emplace_back(piece);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return words;
}

bool CommandPaletteEngine::isPrefixWord(std::string_view word)
{
    static constexpr std::array<std::string_view, 7> prefixWords{"ns", "namespace", "ctx", "context",
                                                                 "ws", "workspace", "workspaces"};
    const auto lowered = components::lowercased(word);
    return std::find(prefixWords.begin(), prefixWords.end(), lowered) != prefixWords.end();
}

std::optional<std::int64_t> CommandPaletteEngine::kindScore(const client::ResourceKind& kind,
                                                            const std::string& word) const
{
    const auto lowered = components::lowercased(word);
    for (const auto& shortName : kind.shortNames)
        if (shortName == lowered)
            return exactShortNameScore;
    for (const auto& shortName : kind.shortNames)
        if (shortName.starts_with(lowered))
            return shortNamePrefixScore;
    std::optional<std::int64_t> best;
    for (const std::string* name : {&kind.kind, &kind.resource, &kind.singular}) {
        if (const auto score = components::fuzzyMatchScore(*name, word); score && (!best || *score > *best))
            best = score;
    }
    return best;
}

std::optional<client::ResourceKind> CommandPaletteEngine::resolveKind(const std::string& word) const
{
    const client::ResourceKind* winner = nullptr;
    std::int64_t winning = 0;
    for (const auto& kind : inputs_.catalog) {
        if (!listsAndWatches(kind))
            continue;
        const auto score = kindScore(kind, word);
        if (score && (!winner || *score > winning)) {
            winner = &kind;
            winning = *score;
        }
    }
    return winner ? std::optional<client::ResourceKind>(*winner) : std::nullopt;
}

std::optional<client::ResourceKind> CommandPaletteEngine::objectQuery(const std::string& query) const
{
    const auto words = queryWords(query);
    if (words.size() < 2 || isPrefixWord(words.front()))
        return std::nullopt;
    return resolveKind(words.front());
}

std::string CommandPaletteEngine::objectSearchKey(const client::ResourceKind& kind) const
{
    std::string namespaceField = "-";
    if (kind.namespaced)
        namespaceField = inputs_.namespaceScope && inputs_.namespaceScope->isNamed() ? inputs_.namespaceScope->name() : "*";
    return inputs_.currentContextName.value_or("") + "|" + kind.id() + "|" + namespaceField + "|" +
           inputs_.labelSelector.value_or("") + "|" + inputs_.fieldSelector.value_or("");
}

std::vector<CommandPaletteEntry> CommandPaletteEngine::results(const std::string& query) const
{
    const std::string trimmed = trimSpacesAndTabs(query);
    const auto words = queryWords(query);
    const std::string first = words.empty() ? std::string() : components::lowercased(words.front());
    std::string rest;
    for (std::size_t i = 1; i < words.size(); ++i)
        rest += (i > 1 ? " " : "") + words[i];

    if (first == "ns" || first == "namespace")
        return namespaceResults(rest, prefixListLimit);
    if (first == "ctx" || first == "context")
        return contextResults(rest, prefixListLimit);
    if (first == "ws" || first == "workspace" || first == "workspaces")
        return workspaceResults(rest, prefixListLimit);

    std::vector<CommandPaletteEntry> list;
    if (const auto kind = objectQuery(query)) {
        const auto stored = searches_.find(objectSearchKey(*kind));
        if (stored != searches_.end() && stored->second.isLoaded()) {
            std::vector<Scored<const ObjectHit*>> scored;
            for (const auto& hit : stored->second.items)
                if (const auto score = components::fuzzyMatchScore(hit.name, rest))
                    scored.push_back({*score, &hit});
            std::vector<CommandPaletteResult> found;
            for (const auto* hit : ranked(std::move(scored), objectLimit))
                found.emplace_back(ObjectResult{*kind, *hit});
            append(list, entries(kind->kind, std::move(found)));
        }
    }
    if (trimmed.empty()) {
        std::vector<CommandPaletteResult> favorites;
        for (const auto& kind : inputs_.favoriteKinds) {
            if (favorites.size() == favoriteLimit)
                break;
            favorites.emplace_back(kind);
        }
        append(list, entries("Favorites", std::move(favorites)));
        std::vector<CommandPaletteResult> modes(inputs_.modes.begin(), inputs_.modes.end());
        append(list, entries("Views", std::move(modes)));
        append(list, workspaceResults("", emptyQueryWorkspaceLimit));
        return list;
    }
    append(list, kindResults(trimmed));
    append(list, visibleObjectResults(trimmed));
    append(list, modeResults(trimmed));
    append(list, namespaceResults(trimmed, sectionLimit));
    append(list, contextResults(trimmed, sectionLimit));
    append(list, workspaceResults(trimmed, sectionLimit));
    return list;
}

std::vector<CommandPaletteEntry> CommandPaletteEngine::kindResults(const std::string& trimmedQuery) const
{
    std::vector<Scored<CommandPaletteResult>> scored;
    for (const auto& kind : inputs_.catalog) {
        if (!listsAndWatches(kind))
            continue;
        if (const auto score = kindScore(kind, trimmedQuery))
            scored.push_back({*score, CommandPaletteResult(kind)});
    }
    return entries("Kinds", ranked(std::move(scored), kindLimit));
}

std::vector<CommandPaletteEntry> CommandPaletteEngine::namespaceResults(const std::string& query,
                                                                        std::size_t limit) const
{
    std::vector<Scored<CommandPaletteResult>> scored;
    for (const auto& name : inputs_.namespaceNames)
        if (const auto score = components::fuzzyMatchScore(name, query))
            scored.push_back({*score, CommandPaletteResult(ClusterSession::NamespaceScope::named(name))});
    if (const auto score = components::fuzzyMatchScore("all namespaces", query))
        scored.push_back({*score, CommandPaletteResult(ClusterSession::NamespaceScope::all())});
    return entries("Namespaces", ranked(std::move(scored), limit));
}

std::vector<CommandPaletteEntry> CommandPaletteEngine::contextResults(const std::string& query, std::size_t limit) const
{
    std::vector<Scored<CommandPaletteResult>> scored;
    for (const auto& name : inputs_.contextNames)
        if (const auto score = components::fuzzyMatchScore(name, query))
            scored.push_back({*score, CommandPaletteResult(ContextResult{name})});
    return entries("Contexts", ranked(std::move(scored), limit));
}

std::vector<CommandPaletteEntry> CommandPaletteEngine::workspaceResults(const std::string& query,
                                                                        std::size_t limit) const
{
    const std::string trimmed = trimSpacesAndTabs(query);
    std::vector<Scored<CommandPaletteResult>> scored;
    for (const auto& workspace : inputs_.workspaces) {
        if (trimmed.empty()) {
            scored.push_back({0, CommandPaletteResult(workspace)});
            continue;
        }
        if (const auto score = components::fuzzyMatchScore(workspace.name, trimmed))
            scored.push_back({*score, CommandPaletteResult(workspace)});
    }
    return entries("Workspaces", ranked(std::move(scored), limit));
}

std::vector<CommandPaletteEntry> CommandPaletteEngine::visibleObjectResults(const std::string& query) const
{
    if (!inputs_.selectedKind || !inputs_.forEachListedObject)
        return {};
    std::vector<Scored<ObjectHit>> scored;
    inputs_.forEachListedObject(
        [&](std::string_view id, std::string_view name, const std::optional<std::string>& namespaceName) {
            if (const auto score = components::fuzzyMatchScore(name, query))
                scored.push_back({*score, ObjectHit{std::string(id), std::string(name), namespaceName}});
        });
    std::vector<CommandPaletteResult> listed;
    for (auto& hit : ranked(std::move(scored), listedObjectLimit))
        listed.emplace_back(ObjectResult{*inputs_.selectedKind, std::move(hit)});
    return entries("In this view", std::move(listed));
}

std::vector<CommandPaletteEntry> CommandPaletteEngine::modeResults(const std::string& query) const
{
    std::vector<Scored<CommandPaletteResult>> scored;
    for (const auto mode : inputs_.modes)
        if (const auto score = components::fuzzyMatchScore(shell::title(mode), query))
            scored.push_back({*score, CommandPaletteResult(mode)});
    return entries("Views", ranked(std::move(scored), scored.size()));
}

} // namespace dorvane::palette
