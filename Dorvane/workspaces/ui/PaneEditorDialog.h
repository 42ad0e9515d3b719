// The sheet in which the user edits a workspace's panes: the pane list (add, remove, drag to
// reorder, Delete), the selected pane's form (kind, title, namespace, server-side selectors) and
// Save / Cancel. It works on a copy; only Save hands the edited workspace back.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/workspaces/PaneEditorModel.h"

#include <QDialog>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace dorvane::components::ui {
class EmptyState;
}

namespace dorvane::workspaces::ui {

class KindPickerField;

class PaneEditorDialog : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<void(const Workspace&)>;

    PaneEditorDialog(std::shared_ptr<ClusterSession> session, Workspace workspace, Save onSave,
                     QWidget* parent = nullptr);
    ~PaneEditorDialog() override;

    const PaneEditorModel& editor() const { return editor_; }
    QListWidget* paneList() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    KindPickerField* kindField() const { return kind_; }
    QLineEdit* titleField() const { return title_; }
    QComboBox* namespacePicker() const { return namespace_; }
    QLabel* clusterScopedNote() const { return clusterNote_; }
    QToolButton* selectorsToggle() const { return selectorsToggle_; }
    QLineEdit* labelSelectorField() const { return labelSelector_; }
    QLineEdit* fieldSelectorField() const { return fieldSelector_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    /// The detail's text while no pane is selected; empty while the form shows.
    QString noSelectionText() const;

private:
    void rebuildList();
    void refreshForm();
    void refreshRow(int position);
    void editSelected(const std::function<void(WorkspacePane&)>& change);
    void listRowsMoved(int from, int to);

    std::shared_ptr<ClusterSession> session_;
    PaneEditorModel editor_;
    Save onSave_;
    bool building_ = false;
    QListWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    components::ui::EmptyState* empty_ = nullptr;
    QWidget* form_ = nullptr;
    KindPickerField* kind_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* namespace_ = nullptr;
    QLabel* clusterNote_ = nullptr;
    QToolButton* selectorsToggle_ = nullptr;
    QWidget* selectors_ = nullptr;
    QLineEdit* labelSelector_ = nullptr;
    QLineEdit* fieldSelector_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::workspaces::ui
