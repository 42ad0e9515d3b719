// The palette's entries as list rows: a heading row before each run of one section, then one row
// per entry, drawn by the PaletteRowDelegate. Its rows change only as the engine's list does.
#pragma once

#include "Dorvane/palette/CommandPaletteResult.h"

#include <QAbstractListModel>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::palette::ui {

class PaletteResultListModel : public QAbstractListModel {
public:
    enum Role {
        HeadingRole = Qt::UserRole + 1, // bool: a section heading
        FirstHeadingRole,               // bool: the heading of the first section
        SubtitleRole,
        SymbolRole,
        TintRole,        // int: SystemColor
        HighlightedRole, // bool
        EntryIDRole,
    };

    using QAbstractListModel::QAbstractListModel;

    /// The smallest change: the same rows are repainted, other rows replace them all.
    void show(std::vector<CommandPaletteEntry> entries, const std::optional<std::string>& highlightedID);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    /// The entry of a row; none for a heading.
    const CommandPaletteEntry* entry(int row) const;
    /// The row of the entry with that id; -1 when none.
    int rowOf(const std::string& entryID) const;

private:
    struct Row {
        bool heading = false;
        std::size_t entry = 0; // heading: the entry it heads
        bool operator==(const Row&) const = default;
    };
    std::vector<CommandPaletteEntry> entries_;
    std::vector<Row> rows_;
    std::optional<std::string> highlighted_;
};

} // namespace dorvane::palette::ui
