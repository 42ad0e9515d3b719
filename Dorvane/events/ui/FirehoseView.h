// The event stream pane of a cluster window: the filter bar, a divider, and the stream's content
// (the denied or empty placeholder, the spinner, or the list flat or grouped). It runs the model's
// stream loop in a task keyed by the model's `streamTaskID`, restarted whenever the session's
// client changes and cancelled when the pane goes.
#pragma once

#include "Dorvane/components/KeyedPollTask.h"
#include "Dorvane/components/ui/FocusBoundFilter.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace dorvane::components::ui {
class EmptyState;
class TokenLabel;
}

namespace dorvane::events {
class FirehoseModel;
}

namespace dorvane::events::ui {

class FirehoseChoiceMenu;
class FirehoseListItems;

class FirehoseView : public QWidget, public components::ui::FocusBoundFilter {
    Q_OBJECT
public:
    static constexpr auto retryDelay = std::chrono::seconds(3);

    FirehoseView(std::shared_ptr<FirehoseModel> model, QWidget* parent = nullptr);
    ~FirehoseView() override;

    FirehoseModel& model() const { return *model_; }
    /// Moves keyboard focus into the search field (the window's Ctrl+F).
    void focusSearch();

    std::string focusFilterTitle() const override { return "Filter"; }
    void runFocusFilter() override { focusSearch(); }

    // The parts tests and the window reach.
    QLineEdit* searchField() const { return search_; }
    QTreeView* list() const { return list_; }
    QLabel* statusLabel() const;
    QToolButton* pauseButton() const { return pause_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildFilterBar(QWidget* bar);
    void followClient();
    void showState();
    void showRows();
    void showFilters();
    void showPaused();
    void showSymbols();
    void selectShown();

    std::shared_ptr<FirehoseModel> model_;
    QButtonGroup* typeButtons_ = nullptr;
    FirehoseChoiceMenu* kindMenu_ = nullptr;
    FirehoseChoiceMenu* namespaceMenu_ = nullptr;
    FirehoseChoiceMenu* reasonMenu_ = nullptr;
    FirehoseChoiceMenu* presetMenu_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAction* searchSymbol_ = nullptr;
    QPushButton* clearFilters_ = nullptr;
    components::ui::TokenLabel* status_ = nullptr;
    QProgressBar* statusSpinner_ = nullptr;
    QToolButton* group_ = nullptr;
    QToolButton* pause_ = nullptr;
    QStackedWidget* content_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QTreeView* list_ = nullptr;
    FirehoseListItems* items_ = nullptr;
    bool selecting_ = false;
    bool rowsPending_ = false; // published while hidden, shown once visible
    std::size_t shownCount_ = 0; // the visible rows, as last shown
    std::vector<boost::signals2::scoped_connection> connections_;
    components::KeyedPollTask stream_; // last: cancelled first
};

} // namespace dorvane::events::ui
