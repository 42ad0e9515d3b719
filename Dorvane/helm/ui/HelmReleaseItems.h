// The release list's table model: a thin adapter over the rows the core sorted and filtered.
#pragma once

#include "Dorvane/helm/HelmPresentationRow.h"

#include <QAbstractTableModel>

#include <vector>

namespace dorvane::helm::ui {

class HelmReleaseItems : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { release, chart, appVersion, revision, status, updated, columnCount_ };
    /// The row's namespace, under the name in the Release column.
    static constexpr int namespaceRole = Qt::UserRole + 1;
    /// The row's status text, for the chip of the Status column.
    static constexpr int statusRole = Qt::UserRole + 2;

    explicit HelmReleaseItems(QObject* parent = nullptr);

    /// Replaces the rows; the same ids in the same order only repaint.
    void setRows(std::vector<HelmPresentationRow> rows);
    const std::vector<HelmPresentationRow>& rows() const { return rows_; }
    /// The row of a release id; -1 when it is not shown.
    int rowOf(const std::string& id) const;

    static HelmPresentationRow::SortKey sortKey(int column);
    static int column(HelmPresentationRow::SortKey key);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<HelmPresentationRow> rows_;
};

} // namespace dorvane::helm::ui
