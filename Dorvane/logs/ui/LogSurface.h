// The pod log viewer: the control row and its menus, the previous-instance banner, the failed-save
// row, the find bar, the virtualised line list that follows the tail and keeps its place when the
// user scrolls up, the status strip, and the full-line sheet.
#pragma once

#include "Dorvane/components/ui/FocusBoundFilter.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QToolButton;

namespace dorvane::components::ui {
class StatusBanner;
class SymbolButton;
} // namespace dorvane::components::ui

namespace dorvane::logs {
class LogSurfaceModel;
}

namespace dorvane::logs::ui {

class LogFindBar;
class LogFullLineDialog;
class LogLineDelegate;
class LogLineItemModel;
class LogStatusStrip;

class LogSurface : public QWidget, public components::ui::FocusBoundFilter {
    Q_OBJECT
public:
    /// Asks where to save, proposing a file name; an empty answer cancels. The standard one is the
    /// platform's save dialog, which asks before it replaces an existing file.
    using SaveLocationChooser = std::function<QString(QWidget* parent, const QString& proposedName)>;

    explicit LogSurface(std::shared_ptr<LogSurfaceModel> surface, QWidget* parent = nullptr);
    ~LogSurface() override;

    void setSaveLocationChooser(SaveLocationChooser chooser) { chooser_ = std::move(chooser); }

    const std::shared_ptr<LogSurfaceModel>& model() const { return surface_; }
    QListView* lineList() const { return list_; }
    LogLineItemModel* lineModel() const { return lines_; }
    LogStatusStrip* statusStrip() const { return strip_; }
    LogFindBar* findBar() const { return findBar_; }
    QMenu* optionsMenu() const { return optionsMenu_; }
    QMenu* sinceMenu() const { return sinceMenu_; }
    LogFullLineDialog* fullLineDialog() const { return fullLine_; }

    // The user's operations, as the controls run them.
    void saveSnapshot();
    void copyRetainedLogs();
    void copyLine(int row);
    void showFullLine(int row);

    /// "Find", for the window's filter command while keyboard focus is inside the viewer.
    std::string focusFilterTitle() const override;
    void runFocusFilter() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildToolbar();
    void refresh();
    void refreshStatus();
    void rebuildPicker();
    void onRowsAboutToChange();
    void afterRowsChanged();
    void scrollToLatest();
    void revealSelectedMatch();
    void openFullLine();
    bool nearBottom() const;
    void userScrolled();
    std::function<void()> keyAction(const QKeyEvent& key);

    std::shared_ptr<LogSurfaceModel> surface_;
    SaveLocationChooser chooser_;
    QComboBox* picker_ = nullptr;
    QToolButton* since_ = nullptr;
    QMenu* sinceMenu_ = nullptr;
    components::ui::SymbolButton* pause_ = nullptr;
    QToolButton* follow_ = nullptr;
    QToolButton* options_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    QWidget* previousBanner_ = nullptr;
    components::ui::StatusBanner* saveFailure_ = nullptr;
    QLabel* saveFailureText_ = nullptr;
    QPushButton* retry_ = nullptr;
    LogFindBar* findBar_ = nullptr;
    QListView* list_ = nullptr;
    LogLineItemModel* lines_ = nullptr;
    LogLineDelegate* delegate_ = nullptr;
    LogStatusStrip* strip_ = nullptr;
    LogFullLineDialog* fullLine_ = nullptr;
    std::optional<std::int64_t> anchorId_; // the first visible line while the user reads above the tail
    int anchorOffset_ = 0;
    bool userScrolling_ = false;
    bool statusPending_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::logs::ui
