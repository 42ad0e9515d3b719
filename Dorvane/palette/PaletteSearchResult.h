// The state of one cached server-side search of the palette: scheduled or under way, refused by
// the credentials, failed for any other reason, or loaded (possibly cut short by the server or by
// the row limit).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dorvane::palette {

template <typename Item>
struct PaletteSearchResult {
    enum class Case { loading, loaded, denied, failed };

    Case state = Case::loading;
    std::vector<Item> items; // loaded
    bool partial = false;    // loaded
    std::string message;     // denied, failed

    static PaletteSearchResult loading() { return {}; }
    static PaletteSearchResult loaded(std::vector<Item> items, bool partial)
    {
        return {Case::loaded, std::move(items), partial, {}};
    }
    static PaletteSearchResult denied(std::string message) { return {Case::denied, {}, false, std::move(message)}; }
    static PaletteSearchResult failed(std::string message) { return {Case::failed, {}, false, std::move(message)}; }

    bool isLoaded() const { return state == Case::loaded; }
    bool isProblem() const { return state == Case::denied || state == Case::failed; }
    bool operator==(const PaletteSearchResult&) const = default;
};

} // namespace dorvane::palette
