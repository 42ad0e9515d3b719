#include "Dorvane/workspaces/ui/PaneEditorDialog.h"

#include "Dorvane/workspaces/WorkspacesFileFormat.h"
#include "Dorvane/workspaces/ui/KindPickerField.h"
#include "Dorvane/workspaces/ui/WorkspacePaneView.h"
#include "Dorvane/workspaces/ui/WorkspaceWindow.h"
#include "Platform/defaults/AtomicFile.h"
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using namespace dorvane;
using namespace dorvane::shell::testing;
using namespace dorvane::workspaces;
using workspaces::ui::PaneEditorDialog;
using workspaces::ui::WorkspaceWindow;

class PaneEditorDialogTest : public ShellBench {
protected:
    std::filesystem::path workspacesFile() const { return folder / ".local" / "share" / "Dorvane" / "workspaces.json"; }
    std::vector<Workspace> fileWorkspaces() const { return decodeWorkspaces(readWholeFile(workspacesFile()).contents); }

    WorkspaceWindow* openEditable()
    {
        workspace.name = "Editable";
        workspace.presentation = true;
        for (const char* kind : {"pods", "services", "nodes"}) {
            WorkspacePane pane;
            pane.kindID = kind;
            workspace.panes.push_back(pane);
        }
        writeFileAtomically(workspacesFile(), encodeWorkspaces({workspace}));
        auto& application = makeApp();
        runUntil([&] { return application.services().sessions().hasReadContexts(); });
        auto* window = application.openWorkspaceWindow(workspace.id);
        runUntil([&] {
            const auto& session = window->model()->session();
            return session && session->discoveryComplete() && !session->namespaceNames().empty();
        });
        return window;
    }

    static QStringList rowTitles(QListWidget* list)
    {
        QStringList titles;
        for (int i = 0; i < list->count(); ++i)
            titles << list->item(i)->data(Qt::AccessibleTextRole).toString();
        return titles;
    }

    static QStringList kindChoices(workspaces::ui::KindPickerField* field)
    {
        QStringList kinds;
        for (int i = 0; i < field->list()->count(); ++i)
            kinds << field->list()->item(i)->data(Qt::UserRole).toString();
        return kinds;
    }

    Workspace workspace;
};

TEST_F(PaneEditorDialogTest, EditsPanesAndSaveWritesThemWhileCancelLeavesTheFile)
{
    auto* window = openEditable();
    window->workspaceMenuButton()->menu()->aboutToShow();
    QStringList offered;
    for (auto* action : window->workspaceMenuButton()->menu()->actions())
        offered << (action->isSeparator() ? QStringLiteral("---") : action->text());
    EXPECT_EQ(offered, (QStringList{"Edit Panes\u2026", "---", "Save a Copy\u2026", "---", "Delete Workspace\u2026"}));

    window->showPaneEditor();
    auto* editor = window->paneEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(rowTitles(editor->paneList()), (QStringList{"Pod", "Service", "Node"}));
    EXPECT_EQ(editor->countLabel()->text(), "3 panes");
    EXPECT_EQ(editor->paneList()->currentRow(), 0);
    dorvane::test::saveInBothAppearances(editor, "workspaces", "pane-editor");
    EXPECT_EQ(dorvane::test::unreadableGlyphs(editor, {editor->addButton(), editor->removeButton()}),
              std::vector<std::string>{});

    // Add, then remove the selected middle pane: the one that followed is selected.
    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    EXPECT_EQ(rowTitles(editor->paneList()), (QStringList{"Pod", "Service", "Node", "Pod"}));
    EXPECT_EQ(editor->paneList()->currentRow(), 3);
    editor->paneList()->setCurrentRow(1);
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_EQ(rowTitles(editor->paneList()), (QStringList{"Pod", "Node", "Pod"}));
    EXPECT_EQ(editor->paneList()->currentRow(), 1);

    // A cluster-scoped kind disables the namespace picker.
    EXPECT_FALSE(editor->namespacePicker()->isEnabled());
    EXPECT_TRUE(editor->clusterScopedNote()->isVisibleTo(editor));

    // Reorder: the node pane goes first and stays selected.
    editor->paneList()->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0);
    runFor(50);
    EXPECT_EQ(rowTitles(editor->paneList()), (QStringList{"Node", "Pod", "Pod"}));
    EXPECT_EQ(editor->paneList()->currentRow(), 0);

    // The last pane: a title, a namespace, a selector and another kind chosen in the picker.
    editor->paneList()->setCurrentRow(2);
    QTest::keyClicks(editor->titleField(), "Web deployments");
    const int index = editor->namespacePicker()->findText("default");
    ASSERT_GE(index, 0);
    editor->namespacePicker()->setCurrentIndex(index);
    Q_EMIT editor->namespacePicker()->activated(index);
    QTest::mouseClick(editor->selectorsToggle(), Qt::LeftButton);
    QTest::keyClicks(editor->labelSelectorField(), "app=hello");
    auto* kind = editor->kindField();
    QTest::mouseClick(kind->button(), Qt::LeftButton);
    ASSERT_TRUE(kind->popover());
    QTest::keyClicks(kind->searchField(), "stateful set");
    EXPECT_EQ(kindChoices(kind).value(0), "statefulsets.apps");
    kind->searchField()->clear();
    QTest::keyClicks(kind->searchField(), "deploy");
    ASSERT_EQ(kindChoices(kind).value(0), "deployments.apps");
    dorvane::test::saveInBothAppearances(kind->popover(), "workspaces", "kind-picker");
    auto* list = kind->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_TRUE(!kind->popover() || !kind->popover()->isVisible()) << "a choice closes the picker";
    EXPECT_EQ(rowTitles(editor->paneList()).value(2), "Web deployments");

    const std::string before = readWholeFile(workspacesFile()).contents;
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    const auto saved = fileWorkspaces();
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved[0].panes.size(), 3u);
    EXPECT_EQ(saved[0].name, "Editable");
    EXPECT_TRUE(saved[0].presentation);
    EXPECT_EQ(saved[0].panes[0].kindID, "nodes");
    const auto& edited = saved[0].panes[2];
    EXPECT_EQ(edited.kindID, "deployments.apps");
    EXPECT_EQ(edited.title, std::optional<std::string>("Web deployments"));
    EXPECT_EQ(edited.namespaceName, std::optional<std::string>("default"));
    EXPECT_EQ(edited.labelSelector, std::optional<std::string>("app=hello"));
    EXPECT_FALSE(edited.fieldSelector);
    EXPECT_NE(readWholeFile(workspacesFile()).contents, before);

    // The edited pane lists what its header says at once.
    const auto views = window->paneViews();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[2]->title(), "Web deployments");
    ASSERT_TRUE(runUntil([&] {
        const auto& watcher = views[2]->model().watcher();
        return watcher && watcher->kind() && watcher->kind()->id() == "deployments.apps" &&
               watcher->labelSelector() == std::optional<std::string>("app=hello");
    }));
    dorvane::test::saveInBothAppearances(window, "workspaces", "edited");

    window->showPaneEditor();
    auto* again = window->paneEditor();
    QTest::mouseClick(again->addButton(), Qt::LeftButton);
    const std::string kept = readWholeFile(workspacesFile()).contents;
    QTest::mouseClick(again->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(readWholeFile(workspacesFile()).contents, kept);
    EXPECT_EQ(window->paneViews().size(), 3u);
}

TEST_F(PaneEditorDialogTest, AnEmptyDraftPointsToTheAddButtonAndTitlesFallBackWhenCleared)
{
    auto* window = openEditable();
    window->showPaneEditor();
    auto* editor = window->paneEditor();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_EQ(editor->countLabel()->text(), "0 panes");
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    EXPECT_EQ(editor->noSelectionText(), "Add a pane with the + button to start building this workspace.");
    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    EXPECT_EQ(editor->countLabel()->text(), "1 pane");
    QTest::keyClicks(editor->titleField(), "x");
    EXPECT_EQ(rowTitles(editor->paneList()), QStringList{"x"});
    editor->titleField()->selectAll();
    QTest::keyClick(editor->titleField(), Qt::Key_Backspace);
    EXPECT_EQ(rowTitles(editor->paneList()), QStringList{"Pod"}) << "an emptied title is absent again";
    EXPECT_EQ(editor->titleField()->placeholderText(), "Pod");
    EXPECT_FALSE(editor->editor().draft().panes[0].title);
}

} // namespace
