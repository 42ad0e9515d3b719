#include "Dorvane/palette/ui/PaletteResultListModel.h"

#include "Dorvane/components/ui/Utf8Text.h"

namespace dorvane::palette::ui {

using components::ui::qs;

void PaletteResultListModel::show(std::vector<CommandPaletteEntry> entries,
                                  const std::optional<std::string>& highlightedID)
{
    std::vector<Row> rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i - 1].section != entries[i].section)
            rows.push_back({true, i});
        rows.push_back({false, i});
    }
    const bool same = rows == rows_ && std::equal(entries.begin(), entries.end(), entries_.begin(), entries_.end(),
                                                  [](const auto& a, const auto& b) { return a.id() == b.id(); });
    if (!same)
        beginResetModel();
    entries_ = std::move(entries);
    rows_ = std::move(rows);
    highlighted_ = highlightedID;
    if (!same) {
        endResetModel();
        return;
    }
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

int PaletteResultListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

const CommandPaletteEntry* PaletteResultListModel::entry(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[row].heading)
        return nullptr;
    return &entries_[rows_[row].entry];
}

int PaletteResultListModel::rowOf(const std::string& entryID) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].heading && entries_[rows_[i].entry].id() == entryID)
            return static_cast<int>(i);
    return -1;
}

QVariant PaletteResultListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const auto& row = rows_[index.row()];
    const auto& e = entries_[row.entry];
    if (row.heading) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return qs(e.section);
        case HeadingRole:
            return true;
        case FirstHeadingRole:
            return index.row() == 0;
        default:
            return {};
        }
    }
    const bool highlighted = highlighted_ && *highlighted_ == e.id();
    switch (role) {
    case Qt::DisplayRole:
        return qs(e.result.title());
    case Qt::AccessibleTextRole:
        return qs(e.accessibilityText());
    case HeadingRole:
        return false;
    case SubtitleRole:
        return qs(e.result.subtitle());
    case SymbolRole:
        return qs(std::string(e.result.symbolName()));
    case TintRole:
        return static_cast<int>(e.result.tint(highlighted));
    case HighlightedRole:
        return highlighted;
    case EntryIDRole:
        return qs(e.id());
    default:
        return {};
    }
}

} // namespace dorvane::palette::ui
