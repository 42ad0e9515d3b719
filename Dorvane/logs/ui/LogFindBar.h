// The find bar of the log viewer: the query field, previous and next match, the count of matching
// lines and Close Find in one row, and below it the note for a selected match that left the history.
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitRow(int width);

    std::shared_ptr<LogSurfaceModel> surface_;
    QLineEdit* field_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* close_;
    int titledRowWidth_ = 0;
    int countLength_ = -1;
    QLabel* count_;
    QLabel* evicted_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::logs::ui
