#include "Dorvane/workspaces/ui/WorkspaceWindow.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/workspaces/ui/PaneEditorDialog.h"
#include "Dorvane/workspaces/ui/WorkspacePaneView.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::workspaces::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::EmptyState;
using components::ui::qs;
using Content = WorkspaceWindowModel::Content;

WorkspaceWindow::WorkspaceWindow(Services services, WorkspaceID workspaceID, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services))
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(defaultSize);
    setMinimumSize(720, 480);
    if (services_.menuBar)
        setMenuBar(services_.menuBar(this));

    toolbar_ = addToolBar("Workspace");
    toolbar_->setObjectName("workspaceToolbar");
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(18, 18));
    subtitle_ = new components::ui::TokenLabel(QString(), DesignTokens::callout(), SystemColor::secondary, toolbar_);
    subtitle_->setAccessibleName("Subtitle");
    subtitle_->setContentsMargins(8, 0, 8, 0);
    toolbar_->addWidget(subtitle_);
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    presentation_ = new components::ui::SymbolButton("person.and.background.dotted", SystemColor::primary, 18, toolbar_);
    presentation_->setText("Presentation");
    presentation_->setAccessibleName("Presentation");
    presentation_->setCheckable(true);
    presentation_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    presentation_->setToolTip("Presentation mode: larger type, connection blips quieted \u2014 for screen-sharing");
    connect(presentation_, &QToolButton::clicked, this, [this](bool checked) {
        if (model_)
            model_->setPresentation(checked);
    });
    toolbar_->addWidget(presentation_);
    workspaceButton_ = new components::ui::SymbolButton("ellipsis.circle", SystemColor::primary, 18, toolbar_);
    workspaceButton_->setText("Workspace");
    workspaceButton_->setAccessibleName("Workspace");
    workspaceButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    workspaceButton_->setPopupMode(QToolButton::InstantPopup);
    workspaceButton_->setMenu(new QMenu(workspaceButton_));
    connect(workspaceButton_->menu(), &QMenu::aboutToShow, this, [this] { buildWorkspaceMenu(); });
    toolbar_->addWidget(workspaceButton_);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    noticesArea_ = new QWidget(central);
    notices_ = new QVBoxLayout(noticesArea_);
    notices_->setContentsMargins(12, 8, 12, 0);
    notices_->setSpacing(6);
    layout->addWidget(noticesArea_);
    auto* bodyHost = new QWidget(central);
    bodyLayout_ = new QVBoxLayout(bodyHost);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bodyHost, 1);
    setCentralWidget(central);

    model_ = std::make_unique<WorkspaceWindowModel>(services_.sessions, services_.workspaces, workspaceID,
                                                    services_.actions);
    connections_.emplace_back(model_->changed.connect([this] { refresh(); }));
    connections_.emplace_back(model_->sessionChanged.connect([this] {
        // The grid is built afresh on the new session.
        shownContent_.reset();
        refresh();
    }));
    refresh();
}

WorkspaceWindow::~WorkspaceWindow()
{
    connections_.clear();
    panes_.clear();
    delete takeCentralWidget();
    model_.reset();
}

void WorkspaceWindow::closeEvent(QCloseEvent* event)
{
    connections_.clear();
    delete saveCopy_.data();
    delete confirmDelete_.data();
    delete paneEditor_.data();
    // The panes let go of their watchers before the window lets go of the session.
    panes_.clear();
    delete takeCentralWidget();
    model_.reset();
    Q_EMIT closed();
    QMainWindow::closeEvent(event);
}

std::vector<WorkspacePaneView*> WorkspaceWindow::paneViews() const
{
    std::vector<WorkspacePaneView*> views;
    for (const auto& id : paneOrder_)
        if (const auto found = panes_.find(id); found != panes_.end())
            views.push_back(found->second);
    return views;
}

QString WorkspaceWindow::subtitle() const { return subtitle_->text(); }

void WorkspaceWindow::refresh()
{
    if (!model_)
        return;
    const auto workspace = model_->workspace();
    const Content content = model_->content();
    setWindowTitle(qs(model_->windowTitle()));
    const bool bound = content != Content::unavailable && content != Content::noCluster;
    toolbar_->setVisible(bound);
    subtitle_->setText(bound ? qs(*model_->boundContext()) : QString());
    presentation_->setChecked(model_->presenting());
    workspaceButton_->setToolTip(model_->isBuiltIn() ? "Bundled workspace \u2014 save a copy to edit or keep"
                                                     : "Saved workspace");
    refreshNotices();
    const std::string message = content == Content::contextGone ? model_->session()->phase().message() : "";
    if (content != shownContent_ || message != shownMessage_ || content == Content::contextGone)
        showBody(content);
    if (content == Content::panes && workspace)
        syncPanes(*workspace);
    for (auto& [id, view] : panes_)
        view->setPresenting(model_->presenting());
    if (grid_) {
        const int margin = model_->presenting() ? 16 : 12;
        grid_->setContentsMargins(margin, margin, margin, margin);
    }
}

void WorkspaceWindow::refreshNotices()
{
    while (auto* item = notices_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto texts = model_->notices();
    for (const auto& text : texts) {
        auto* label = new QLabel(qs(text));
        label->setWordWrap(true);
        label->setAccessibleName("Workspaces file notice");
        auto* banner = new components::ui::StatusBanner(components::StatusSeverity::warning, true, label);
        notices_->addWidget(banner);
        banner->show();
    }
    noticesArea_->setVisible(!texts.empty());
}

void WorkspaceWindow::showBody(Content content)
{
    shownContent_ = content;
    shownMessage_ = content == Content::contextGone ? model_->session()->phase().message() : "";
    panes_.clear();
    paneOrder_.clear();
    grid_ = nullptr;
    delete body_;
    switch (content) {
    case Content::unavailable:
        body_ = new EmptyState({"Workspace unavailable", "rectangle.grid.2x2",
                                "This saved workspace no longer exists. Open another from Go \u25B8 Workspaces."});
        break;
    case Content::noCluster:
        body_ = new EmptyState({"No cluster", "rectangle.grid.2x2",
                                "Open a cluster first \u2014 the workspace tiles live views of your current context."});
        break;
    case Content::noPanes:
        body_ = new EmptyState({"No panes", "rectangle.grid.2x2", "This workspace has no panes yet."});
        break;
    case Content::contextGone: body_ = contextGoneBody(); break;
    case Content::panes:
        body_ = new QWidget;
        grid_ = new QGridLayout(body_);
        grid_->setHorizontalSpacing(12);
        grid_->setVerticalSpacing(12);
        break;
    }
    bodyLayout_->addWidget(body_);
    // Shown now, not on the layout's next turn: what the window says is there when it changes.
    body_->show();
}

QWidget* WorkspaceWindow::contextGoneBody()
{
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->addStretch();
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);
    auto* message = new QLabel(qs(shownMessage_), body);
    message->setAccessibleName("Context message");
    message->setAlignment(Qt::AlignCenter);
    stack->addWidget(message, 0, Qt::AlignHCenter);
    auto* retry = new QPushButton("Retry", body);
    retry->setAccessibleName("Retry");
    connect(retry, &QPushButton::clicked, this, [this] {
        if (model_ && model_->session())
            model_->session()->reload();
    });
    stack->addWidget(retry, 0, Qt::AlignHCenter);
    auto* rebind = new QToolButton(body);
    rebind->setText("Rebind workspace\u2026");
    rebind->setAccessibleName("Rebind workspace\u2026");
    rebind->setPopupMode(QToolButton::InstantPopup);
    rebind->setEnabled(!model_->isBuiltIn());
    auto* menu = new QMenu(rebind);
    for (const auto& name : model_->rebindChoices()) {
        auto* item = menu->addAction(qs(name).replace('&', QStringLiteral("&&")));
        connect(item, &QAction::triggered, this, [this, name] {
            if (model_)
                model_->rebind(name);
        });
    }
    rebind->setMenu(menu);
    stack->addWidget(rebind, 0, Qt::AlignHCenter);
    outer->addLayout(stack);
    outer->addStretch();
    return body;
}

void WorkspaceWindow::syncPanes(const Workspace& workspace)
{
    std::map<WorkspaceID, WorkspacePaneView*> kept;
    std::vector<WorkspaceID> order;
    for (const auto& pane : workspace.panes) {
        if (kept.count(pane.id))
            continue; // a second pane of one id has no view of its own
        WorkspacePaneView* view = nullptr;
        if (const auto found = panes_.find(pane.id); found != panes_.end()) {
            view = found->second;
            panes_.erase(found);
            view->setPane(pane);
        } else {
            view = new WorkspacePaneView(model_->session(), pane,
                                         [this](const client::ResourceKind& kind, const watch::RowItem& row) {
                                             if (model_)
                                                 model_->activateRow(kind, row);
                                         },
                                         body_);
            view->show();
        }
        kept.emplace(pane.id, view);
        order.push_back(pane.id);
    }
    for (auto& [id, view] : panes_)
        delete view;
    panes_ = std::move(kept);
    if (order == paneOrder_)
        return;
    paneOrder_ = std::move(order);
    while (auto* item = grid_->takeAt(0))
        delete item;
    for (std::size_t i = 0; i < paneOrder_.size(); ++i) {
        auto* view = panes_.at(paneOrder_[i]);
        const int row = static_cast<int>(i / 2);
        const bool alone = i % 2 == 0 && i + 1 == paneOrder_.size();
        grid_->addWidget(view, row, static_cast<int>(i % 2), 1, alone ? 2 : 1);
    }
    for (int row = 0; row < grid_->rowCount(); ++row)
        grid_->setRowStretch(row, 1);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
}

void WorkspaceWindow::buildWorkspaceMenu()
{
    auto* menu = workspaceButton_->menu();
    menu->clear();
    if (!model_)
        return;
    if (!model_->isBuiltIn()) {
        connect(menu->addAction("Edit Panes\u2026"), &QAction::triggered, this, &WorkspaceWindow::showPaneEditor);
        menu->addSeparator();
    }
    connect(menu->addAction("Save a Copy\u2026"), &QAction::triggered, this, &WorkspaceWindow::showSaveCopy);
    if (!model_->isBuiltIn()) {
        menu->addSeparator();
        connect(menu->addAction("Delete Workspace\u2026"), &QAction::triggered, this,
                &WorkspaceWindow::showDeleteConfirmation);
    }
}

void WorkspaceWindow::showSaveCopy()
{
    if (!model_)
        return;
    delete saveCopy_.data();
    auto* dialog = new QDialog(this);
    saveCopy_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle("Save Workspace");
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel("Save Workspace", dialog);
    heading->setFont(DesignTokens::headline());
    layout->addWidget(heading);
    auto* message = new QLabel("Save these panes as a new workspace you can reopen from \u2318K or the menu.", dialog);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* name = new QLineEdit(qs(model_->copyNameSuggestion()), dialog);
    name->setPlaceholderText("Name");
    name->setAccessibleName("Name");
    layout->addWidget(name);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QDialogButtonBox::Cancel);
    auto* save = buttons->addButton("Save", QDialogButtonBox::AcceptRole);
    save->setAccessibleName("Save");
    save->setDefault(true);
    layout->addWidget(buttons);
    auto enable = [save, name] { save->setEnabled(WorkspaceWindowModel::canSaveCopy(name->text().toStdString())); };
    connect(name, &QLineEdit::textChanged, dialog, enable);
    enable();
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, name] {
        const std::string typed = name->text().toStdString();
        dialog->accept();
        if (model_)
            model_->saveCopy(typed);
    });
    dialog->open();
}

void WorkspaceWindow::showDeleteConfirmation()
{
    if (!model_)
        return;
    const auto workspace = model_->workspace();
    if (!workspace)
        return;
    delete confirmDelete_.data();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete \u201C%1\u201D?").arg(qs(workspace->name)),
                                QStringLiteral("Delete \u201C%1\u201D?").arg(qs(workspace->name)), QMessageBox::NoButton,
                                this);
    confirmDelete_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText("This removes the saved workspace. Live clusters are untouched.");
    auto* remove = box->addButton("Delete Workspace", QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked != remove || !model_)
            return;
        // Closed from the loop: the dialog's own signal is still running. A failed write keeps the
        // window open to say so.
        if (model_->deleteWorkspace())
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    box->open();
}

void WorkspaceWindow::showPaneEditor()
{
    if (!model_ || !model_->session())
        return;
    const auto workspace = model_->workspace();
    if (!workspace || model_->isBuiltIn())
        return;
    delete paneEditor_.data();
    paneEditor_ = new PaneEditorDialog(model_->session(), *workspace, [this](const Workspace& edited) {
        if (model_)
            model_->savePanes(edited);
    }, this);
    paneEditor_->open();
}

} // namespace dorvane::workspaces::ui
