#include "Dorvane/helm/ui/HelmReleaseItems.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/helm/ui/HelmDateText.h"

#include <chrono>

namespace dorvane::helm::ui {

using components::ui::DesignTokens;
using components::ui::qs;

namespace {

constexpr const char* columnTitles[] = {"Release", "Chart", "App version", "Revision", "Status", "Updated"};

QString orDash(const std::string& text) { return text.empty() ? QStringLiteral("\u2014") : qs(text); }

kube::Timestamp nowTimestamp()
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

} // namespace

HelmReleaseItems::HelmReleaseItems(QObject* parent) : QAbstractTableModel(parent) {}

void HelmReleaseItems::setRows(std::vector<HelmPresentationRow> rows)
{
    const bool sameOrder = rows.size() == rows_.size() &&
                           std::equal(rows.begin(), rows.end(), rows_.begin(),
                                      [](const auto& a, const auto& b) { return a.id() == b.id(); });
    if (!sameOrder) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount_ - 1));
}

int HelmReleaseItems::rowOf(const std::string& id) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id() == id)
            return int(i);
    return -1;
}

HelmPresentationRow::SortKey HelmReleaseItems::sortKey(int column)
{
    using Key = HelmPresentationRow::SortKey;
    constexpr Key keys[] = {Key::name, Key::chart, Key::appVersion, Key::revision, Key::status, Key::updated};
    return keys[std::clamp(column, 0, int(columnCount_) - 1)];
}

int HelmReleaseItems::column(HelmPresentationRow::SortKey key) { return static_cast<int>(key); }

int HelmReleaseItems::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int HelmReleaseItems::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant HelmReleaseItems::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const auto& row = rows_[std::size_t(index.row())];
    const int column = index.column();
    if (role == Qt::AccessibleTextRole && column == release)
        return qs(row.accessibilityText(numericDateText));
    if (role == namespaceRole)
        return qs(row.release.namespaceName);
    if (role == statusRole)
        return qs(row.status());
    if (role == Qt::FontRole)
        return column == release ? DesignTokens::bodyMono() : DesignTokens::captionMono();
    if (role == Qt::TextAlignmentRole)
        return column == revision || column == updated ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                        : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && column == updated && row.updated)
        return qs(abbreviatedDateText(*row.updated));
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case release: return qs(row.name());
    case chart: return orDash(row.chart);
    case appVersion: return orDash(row.appVersion);
    case revision: return QString::number(row.revision());
    case status: return qs(row.status());
    case updated:
        return row.updated ? qs(components::formatAge(*row.updated, nowTimestamp()) + " ago") : QStringLiteral("\u2014");
    }
    return {};
}

QVariant HelmReleaseItems::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount_)
        return {};
    return QString::fromLatin1(columnTitles[section]);
}

} // namespace dorvane::helm::ui
