// The keyboard shortcuts the reference panel lists, in titled sections. The menus' own keys come
// from MenuCommands, so the panel shows exactly the keys that are bound; features that bind keys
// of their own add their rows here.
#pragma once

#include "Dorvane/shell/WindowMode.h"

#include <string>
#include <vector>

namespace dorvane::shell {

class ShortcutCatalog {
public:
    struct Item {
        /// A key chord in Qt's portable form ("Ctrl+Alt+I"), shown as the platform prints it; or,
        /// when `chord` is false, a text shown as it is ("j · k").
        std::string keys;
        bool chord = true;
        std::string label;
        std::string spoken; // the keys in words, for assistive technology
        /// Unique within a section: the keys followed directly by the label.
        std::string id() const { return keys + label; }
        bool operator==(const Item&) const = default;
    };

    struct Section {
        std::string title;
        std::vector<Item> items;
        bool operator==(const Section&) const = default;
    };

    /// The application's own shortcuts: the menus' keys, the installed modes' toggles, and the keys
    /// every dialog answers.
    static ShortcutCatalog standard(const ModeRegistry& modes);

    /// Adds a row at the end of the section, which is created after the others when new.
    void add(const std::string& section, Item item);

    const std::vector<Section>& sections() const { return sections_; }

    /// "Ctrl+Alt+I" in words: "Control Alt I".
    static std::string spokenKeys(const std::string& portable);

private:
    std::vector<Section> sections_;
};

} // namespace dorvane::shell
