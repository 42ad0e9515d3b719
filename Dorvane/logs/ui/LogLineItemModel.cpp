/*
 * Mirrors the buffer's line count in rows_ and reads the lines themselves from the buffer on
 * demand. The buffer's linesChanged signal drives onLinesChanged, which turns a batch into row
 * removals and insertions, while refreshShown resets the model when the buffer starts or stops
 * holding the surface's current source. While it does not, the model is empty, so rows of another
 * source are not shown.
 */
#include "Dorvane/logs/ui/LogLineItemModel.h"

#include "Dorvane/logs/LogSurfaceModel.h"

#include <algorithm>

namespace dorvane::logs::ui {

LogLineItemModel::LogLineItemModel(std::shared_ptr<LogSurfaceModel> surface, QObject* parent)
    : QAbstractListModel(parent), surface_(std::move(surface))
{
    connections_.emplace_back(surface_->buffer()->linesChanged.connect(
        [this](const LogBufferModel::LinesChange& change) {
            onLinesChanged(change.removedFromFront, change.appended, change.reset);
        }));
    connections_.emplace_back(surface_->buffer()->changed.connect([this] { refreshShown(); }));
    connections_.emplace_back(surface_->changed.connect([this] { refreshShown(); }));
    refreshShown();
}

void LogLineItemModel::refreshShown()
{
    const bool shown = surface_->buffer()->source() == surface_->currentSource();
    // Without this return, a signal that leaves the source match as it was would still reset the
    // view.
    if (shown == shown_)
        return;
    beginResetModel();
    shown_ = shown;
    rows_ = shown ? static_cast<int>(surface_->buffer()->lines().size()) : 0;
    endResetModel();
}

void LogLineItemModel::onLinesChanged(std::size_t removedFromFront, std::size_t appended, bool reset)
{
    const bool shown = surface_->buffer()->source() == surface_->currentSource();
    const int total = static_cast<int>(surface_->buffer()->lines().size());
    if (reset || shown != shown_) {
        beginResetModel();
        shown_ = shown;
        rows_ = shown ? total : 0;
        endResetModel();
        return;
    }
    if (!shown_)
        return;
    if (removedFromFront > 0) {
        // Qt's row ranges include the last row: removing 3 gives 0 to 2. Removal goes first, so
        // the insertion below starts at the lowered rows_: 100 rows less 3 is 97, and 3 new lines
        // become 97 to 99.
        beginRemoveRows({}, 0, static_cast<int>(removedFromFront) - 1);
        rows_ -= static_cast<int>(removedFromFront);
        endRemoveRows();
    }
    if (appended > 0) {
        beginInsertRows({}, rows_, rows_ + static_cast<int>(appended) - 1);
        rows_ += static_cast<int>(appended);
        endInsertRows();
    }
}

int LogLineItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

const BufferedLogLine* LogLineItemModel::lineAt(int row) const
{
    const auto& lines = surface_->buffer()->lines();
    // rows_ changes between the begin and end calls, apart from the buffer, so both sizes are
    // checked.
    if (!shown_ || row < 0 || row >= rows_ || static_cast<std::size_t>(row) >= lines.size())
        return nullptr;
    return &lines[static_cast<std::size_t>(row)];
}

int LogLineItemModel::rowOf(std::int64_t id) const
{
    if (!shown_)
        return -1;
    const auto& lines = surface_->buffer()->lines();
    // The binary search needs the buffer's ids in ascending order; gaps between them do no harm.
    auto found = std::lower_bound(lines.begin(), lines.end(), id,
                                  [](const BufferedLogLine& line, std::int64_t value) { return line.id < value; });
    if (found == lines.end() || found->id != id)
        return -1;
    return static_cast<int>(found - lines.begin());
}

QVariant LogLineItemModel::data(const QModelIndex& index, int role) const
{
    const auto* line = lineAt(index.row());
    if (!line || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    QString text;
    if (line->container)
        text = QStringLiteral("[%1] ").arg(QString::fromStdString(*line->container));
    if (line->preview)
        text += QString::fromStdString(*line->preview) + QStringLiteral("\u2026");
    else
        text += QString::fromStdString(line->text);
    return text;
}

} // namespace dorvane::logs::ui
