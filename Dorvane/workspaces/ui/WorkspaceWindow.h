// The window of one workspace: its panes in a grid of two columns, live on the session of the
// workspace's context (one share of it, as a cluster window holds), a toolbar with presentation
// mode and the workspace's operations, and what the window says about the workspaces file.
#pragma once

#include "Dorvane/workspaces/WorkspaceWindowModel.h"
#include "Dorvane/workspaces/ui/PaneEditorDialog.h"

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QGridLayout;
class QLabel;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace dorvane::workspaces::ui {

class WorkspacePaneView;

class WorkspaceWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        SessionStore& sessions;
        WorkspaceStore& workspaces;
        WorkspaceWindowModel::Actions actions;
        /// The application's menu bar for a window.
        std::function<QMenuBar*(QMainWindow*)> menuBar;
    };

    static constexpr QSize defaultSize{1100, 720};

    WorkspaceWindow(Services services, WorkspaceID workspaceID, QWidget* parent = nullptr);
    ~WorkspaceWindow() override;

    /// None once the window has closed.
    WorkspaceWindowModel* model() const { return model_.get(); }
    std::vector<WorkspacePaneView*> paneViews() const;
    QString subtitle() const;
    QToolButton* presentationButton() const { return presentation_; }
    QToolButton* workspaceMenuButton() const { return workspaceButton_; }
    QDialog* saveCopyDialog() const { return saveCopy_; }
    QMessageBox* deleteConfirmation() const { return confirmDelete_; }
    PaneEditorDialog* paneEditor() const { return paneEditor_; }

    void showSaveCopy();
    void showDeleteConfirmation();
    void showPaneEditor();

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void refreshNotices();
    void showBody(WorkspaceWindowModel::Content content);
    void syncPanes(const Workspace& workspace);
    void buildWorkspaceMenu();
    QWidget* contextGoneBody();

    Services services_;
    std::unique_ptr<WorkspaceWindowModel> model_;
    QToolBar* toolbar_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QToolButton* presentation_ = nullptr;
    QToolButton* workspaceButton_ = nullptr;
    QVBoxLayout* notices_ = nullptr;
    QWidget* noticesArea_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* body_ = nullptr;
    std::optional<WorkspaceWindowModel::Content> shownContent_;
    std::string shownMessage_;
    QGridLayout* grid_ = nullptr;
    std::map<WorkspaceID, WorkspacePaneView*> panes_;
    std::vector<WorkspaceID> paneOrder_;
    QPointer<QDialog> saveCopy_;
    QPointer<QMessageBox> confirmDelete_;
    QPointer<PaneEditorDialog> paneEditor_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::workspaces::ui
