// The retained lines of one log viewer as a Qt list model. It maps rows to the buffer model's lines
// and turns each published batch into one removal at the top and one insertion at the end, so the
// list view keeps its place and lays out only what changed.
#pragma once

#include <QAbstractListModel>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

namespace dorvane::logs {
struct BufferedLogLine;
class LogSurfaceModel;
} // namespace dorvane::logs

namespace dorvane::logs::ui {

class LogLineItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LogLineItemModel(std::shared_ptr<LogSurfaceModel> surface, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    /// DisplayRole: the row as drawn ("[container] " and the text, or the preview and "…").
    QVariant data(const QModelIndex& index, int role) const override;

    const BufferedLogLine* lineAt(int row) const;
    /// The row of a line id, -1 when it is not retained.
    int rowOf(std::int64_t id) const;

private:
    void onLinesChanged(std::size_t removedFromFront, std::size_t appended, bool reset);
    void refreshShown();

    std::shared_ptr<LogSurfaceModel> surface_;
    bool shown_ = false; // the buffer holds the surface's current source
    int rows_ = 0;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::logs::ui
