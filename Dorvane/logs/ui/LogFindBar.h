// The find bar of the log viewer: the query field, previous and next match, the count of matching
// lines, the note for a selected match that left the history, and Close Find.
#pragma once

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace dorvane::logs {
class LogSurfaceModel;
}

namespace dorvane::logs::ui {

class LogFindBar : public QWidget {
    Q_OBJECT
public:
    explicit LogFindBar(std::shared_ptr<LogSurfaceModel> surface, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    void refresh();

private:
    std::shared_ptr<LogSurfaceModel> surface_;
    QLineEdit* field_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* count_;
    QLabel* evicted_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::logs::ui
