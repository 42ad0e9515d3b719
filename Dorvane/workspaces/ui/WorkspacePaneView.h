// One live pane of a workspace window: a card with the pane's title, scope and status line above
// its rows, or the placeholder while it holds no list. The decisions are the pane's core model's.
#pragma once

#include "Dorvane/workspaces/PaneStatus.h"
#include "Dorvane/workspaces/WorkspacePaneModel.h"

#include <QColor>
#include <QFrame>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QStackedWidget;
class QTableView;
class QTimer;

namespace dorvane::components::ui {
class TokenLabel;
}

namespace dorvane::workspaces::ui {

class PaneRowDelegate;
class PaneRowsItemModel;

class WorkspacePaneView : public QFrame {
    Q_OBJECT
public:
    using ActivateRow = std::function<void(const client::ResourceKind&, const watch::RowItem&)>;

    WorkspacePaneView(std::shared_ptr<ClusterSession> session, WorkspacePane pane, ActivateRow onActivate,
                      QWidget* parent = nullptr);
    ~WorkspacePaneView() override;

    void setPane(WorkspacePane pane) { model_.setPane(std::move(pane)); }
    void setSession(std::shared_ptr<ClusterSession> session) { model_.setSession(std::move(session)); }
    void setPresenting(bool presenting);

    const WorkspacePaneModel& model() const { return model_; }
    QString title() const;
    QString statusText() const;
    /// The text shown instead of rows (placeholder or empty list); empty while rows show.
    QString shownMessage() const;
    QTableView* rowsView() const { return list_; }
    const PaneRowsItemModel& rows() const { return *rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshStatus();
    void observeWatcher();
    void applyFonts();
    void showSymbol(const std::optional<PaneStatus::Symbol>& symbol);

    // The status symbol as last drawn.
    struct ShownSymbol {
        std::string name;
        QColor colour;
        int size = 0;
        qreal devicePixelRatio = 1;
        bool operator==(const ShownSymbol&) const = default;
    };

    WorkspacePaneModel model_;
    ActivateRow onActivate_;
    bool presenting_ = false;
    components::ui::TokenLabel* title_ = nullptr;
    components::ui::TokenLabel* scope_ = nullptr;
    QLabel* statusSymbol_ = nullptr;
    std::optional<ShownSymbol> shownSymbol_;
    components::ui::TokenLabel* status_ = nullptr;
    QStackedWidget* content_ = nullptr;
    components::ui::TokenLabel* message_ = nullptr;
    // A one-column table, not a list view: a list view lays every row out again on each insertion.
    QTableView* list_ = nullptr;
    PaneRowsItemModel* rows_ = nullptr;
    PaneRowDelegate* delegate_ = nullptr;
    QTimer* ageClock_ = nullptr;
    std::shared_ptr<watch::ResourceWatcher> observed_;
    std::vector<boost::signals2::scoped_connection> watcherConnections_;
    boost::signals2::scoped_connection modelConnection_;
};

} // namespace dorvane::workspaces::ui
