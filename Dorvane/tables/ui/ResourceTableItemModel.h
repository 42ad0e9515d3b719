// The Qt item model of a resource table: a thin adapter over the projection's published rows that
// turns each publication into the smallest model change, so that the view keeps its selection,
// current row and scroll position, and an age tick repaints only the cells that show a time.
#pragma once

#include "Dorvane/tables/ProjectionDiff.h"
#include "Dorvane/tables/ResourceProjection.h"
#include "Dorvane/tables/ResourceTableCells.h"
#include "Dorvane/tables/ui/TableRoles.h"

#include <QAbstractTableModel>
#include <QFont>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::tables::ui {

class RowChangePulses;

class ResourceTableItemModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using Rows = std::shared_ptr<const std::vector<Row>>;
    // Beyond this many ranges of removed and inserted rows a publication resets the model instead
    // (the view restores its selection and scroll position by row id): at 50,000 rows each insert or
    // removal costs the view more than a reset does. Changed rows only repaint and never count.
    static constexpr std::size_t maximumRanges = 32;

    explicit ResourceTableItemModel(TextRules rules, QObject* parent = nullptr);

    // A new set of columns resets the model. The Name column comes first.
    void setColumns(std::vector<client::TableColumnDefinition> serverColumns,
                    std::vector<client::TableColumnDefinition> dataColumns, std::optional<std::string> watcherNamespace,
                    std::optional<std::string> metricsResource, bool podKind);
    // `change` leads from the rows shown now to `rows`.
    void publish(Rows rows, const watch::RowDiff& change);
    // Repaints the age cells only.
    void setNow(std::chrono::system_clock::time_point now);
    // Repaints the metric cells only.
    void setSamples(MetricsStore::Samples samples);

    const std::vector<client::TableColumnDefinition>& dataColumns() const { return dataColumns_; }
    // The data column shown at a model column; none for the Name column.
    const client::TableColumnDefinition* dataColumn(int column) const;
    Row rowAt(int row) const;
    // -1 when no row has that id.
    int rowOf(const std::string& id) const;
    std::chrono::system_clock::time_point now() const { return now_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static Qt::Alignment alignment(const client::TableColumnDefinition* column);
    ResourceTableCells cells() const;
    void changeColumns(const std::vector<int>& columns);

    TextRules rules_;
    QFont monoFont_; // names, read at every paint
    RowChangePulses* pulses_; // the rows that just changed, behind their Name cells
    std::vector<client::TableColumnDefinition> serverColumns_;
    std::vector<client::TableColumnDefinition> dataColumns_;
    std::optional<std::string> watcherNamespace_;
    std::optional<std::string> metricsResource_;
    bool podKind_ = false;
    MetricsStore::Samples samples_;
    Rows rows_ = std::make_shared<const std::vector<Row>>();
    int count_ = 0; // follows each step of a publication before the rows are swapped in
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

} // namespace dorvane::tables::ui
