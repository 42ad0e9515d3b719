// The Qt item model of the typed pod table: the browse rows of one evaluation under the typed columns.
#pragma once

#include "Dorvane/tables/PodBrowseRow.h"
#include "Dorvane/tables/TextRules.h"

#include <QAbstractTableModel>
#include <QFont>

#include <chrono>
#include <cstddef>
#include <vector>

namespace dorvane::tables::ui {

class RowChangePulses;

class PodTableItemModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit PodTableItemModel(TextRules rules, QObject* parent = nullptr);

    // Beyond this many ranges new rows reset the model instead; many small steps cost more than one reset.
    static constexpr std::size_t maximumRanges = 32;

    // New rows become the smallest change from the rows shown (removals, insertions, repaints, or
    // one layout change for a new order), so that selection, current row and scroll stay; new
    // columns reset the model, and the view restores its selection by row id.
    void setRows(std::vector<PodBrowseRow> rows, std::vector<PodBrowseRow::Column> columns);
    // Repaints the Age column only.
    void setNow(std::chrono::system_clock::time_point now);

    const std::vector<PodBrowseRow>& rows() const { return rows_; }
    const std::vector<PodBrowseRow::Column>& columns() const { return columns_; }
    int rowOf(const std::string& uid) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TextRules rules_;
    QFont monoFont_; // names, read at every paint
    RowChangePulses* pulses_; // the rows that just changed, behind their Name cells
    std::vector<PodBrowseRow> rows_;
    std::vector<PodBrowseRow::Column> columns_;
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

} // namespace dorvane::tables::ui
