// The release list pane of a cluster window in the Helm mode: a header (filter, status line,
// Refresh), a divider, and the table or the placeholder the model's state calls for. It reads the
// ledger in a task keyed by the model's list key, so a new client or namespace scope restarts the
// read and the pane's going cancels it.
#pragma once

#include "Dorvane/components/KeyedPollTask.h"
#include "Dorvane/components/ui/FocusBoundFilter.h"
#include "Dorvane/helm/HelmPresentationRow.h"

#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace dorvane::components::ui {
class AgeText;
class EmptyState;
class TokenLabel;
}

namespace dorvane::helm {
class HelmModel;
}

namespace dorvane::helm::ui {

class HelmReleaseItems;

class HelmView : public QWidget, public components::ui::FocusBoundFilter {
    Q_OBJECT
public:
    explicit HelmView(std::shared_ptr<HelmModel> model, QWidget* parent = nullptr);
    ~HelmView() override;

    HelmModel& model() const { return *model_; }
    void focusSearch();
    std::string focusFilterTitle() const override { return "Filter"; }
    void runFocusFilter() override { focusSearch(); }

    // The parts tests and the window reach.
    QLineEdit* searchField() const { return search_; }
    QTableView* table() const { return table_; }
    QPushButton* refreshButton() const { return refresh_; }
    /// "<n> release(s) · refreshed <age> ago" while shown; empty otherwise.
    QString statusText() const;
    const std::vector<HelmPresentationRow::Comparator>& sortOrder() const { return sortOrder_; }

private:
    void buildHeader(QWidget* bar);
    void followListKey();
    void showState();
    void showRows();
    void selectShown();
    void sortBy(int column);

    std::shared_ptr<HelmModel> model_;
    std::vector<HelmPresentationRow::Comparator> sortOrder_;
    QLineEdit* search_ = nullptr;
    QPushButton* clearSearch_ = nullptr;
    QProgressBar* reading_ = nullptr;
    components::ui::TokenLabel* count_ = nullptr;
    components::ui::AgeText* age_ = nullptr;
    components::ui::TokenLabel* ago_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* progressPage_ = nullptr;
    components::ui::EmptyState* placeholder_ = nullptr;
    QTableView* table_ = nullptr;
    HelmReleaseItems* items_ = nullptr;
    bool selecting_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
    components::KeyedPollTask read_; // last: cancelled first
};

} // namespace dorvane::helm::ui
