#include "Dorvane/workspaces/ui/PaneEditorDialog.h"

#include "Dorvane/components/KindAppearance.h"
#include "Dorvane/components/ui/ButtonSymbolTint.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/EmptyState.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/workspaces/ui/KindPickerField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::workspaces::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

QFrame* rule(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

PaneEditorDialog::PaneEditorDialog(std::shared_ptr<ClusterSession> session, Workspace workspace, Save onSave,
                                   QWidget* parent)
    : QDialog(parent), session_(std::move(session)), editor_(std::move(workspace)), onSave_(std::move(onSave))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle("Edit Panes");
    setMinimumSize(720, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Edit Panes \u2014 ") + qs(editor_.draft().name), this);
    heading->setFont(DesignTokens::headline());
    heading->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(heading);
    layout->addWidget(rule(Qt::Horizontal, this));

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* column = new QWidget(this);
    column->setFixedWidth(240);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    list_ = new QListWidget(column);
    list_->setAccessibleName("Panes");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setIconSize(QSize(18, 18));
    columnLayout->addWidget(list_, 1);
    columnLayout->addWidget(rule(Qt::Horizontal, column));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(4);
    add_ = new QPushButton(column);
    components::ui::setButtonSymbol(add_, "plus");
    add_->setFlat(true);
    add_->setToolTip("Add a pane");
    add_->setAccessibleName("Add a pane");
    remove_ = new QPushButton(column);
    components::ui::setButtonSymbol(remove_, "minus");
    remove_->setFlat(true);
    remove_->setToolTip("Remove the selected pane");
    remove_->setAccessibleName("Remove the selected pane");
    bar->addWidget(add_);
    bar->addWidget(remove_);
    bar->addStretch();
    columnLayout->addLayout(bar);
    body->addWidget(column);
    body->addWidget(rule(Qt::Vertical, this));

    detail_ = new QStackedWidget(this);
    empty_ = new components::ui::EmptyState({"No pane selected", "rectangle.grid.2x2", {}}, detail_);
    detail_->addWidget(empty_);
    form_ = new QWidget(detail_);
    auto* formLayout = new QVBoxLayout(form_);
    formLayout->setContentsMargins(16, 16, 16, 16);
    auto* first = new QFormLayout;
    kind_ = new KindPickerField(session_, form_);
    first->addRow("Kind", kind_);
    title_ = new QLineEdit(form_);
    title_->setAccessibleName("Title");
    first->addRow("Title", title_);
    formLayout->addLayout(first);
    auto* scopeHeader = new QLabel("Scope", form_);
    scopeHeader->setFont(DesignTokens::captionSemibold());
    formLayout->addWidget(scopeHeader);
    auto* scope = new QFormLayout;
    namespace_ = new QComboBox(form_);
    namespace_->setAccessibleName("Namespace");
    scope->addRow("Namespace", namespace_);
    clusterNote_ = new QLabel("Cluster-scoped kind \u2014 no namespace.", form_);
    clusterNote_->setFont(DesignTokens::caption2());
    scope->addRow(QString(), clusterNote_);
    formLayout->addLayout(scope);
    selectorsToggle_ = new QToolButton(form_);
    selectorsToggle_->setText("Server-side selectors");
    selectorsToggle_->setAccessibleName("Server-side selectors");
    selectorsToggle_->setCheckable(true);
    selectorsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    selectorsToggle_->setArrowType(Qt::RightArrow);
    selectorsToggle_->setAutoRaise(true);
    formLayout->addWidget(selectorsToggle_);
    selectors_ = new QWidget(form_);
    auto* selectorsLayout = new QFormLayout(selectors_);
    labelSelector_ = new QLineEdit(selectors_);
    labelSelector_->setAccessibleName("Label selector");
    labelSelector_->setPlaceholderText("app=nginx,tier=frontend");
    selectorsLayout->addRow("Label selector", labelSelector_);
    fieldSelector_ = new QLineEdit(selectors_);
    fieldSelector_->setAccessibleName("Field selector");
    fieldSelector_->setPlaceholderText("status.phase=Running");
    selectorsLayout->addRow("Field selector", fieldSelector_);
    selectors_->setVisible(false);
    formLayout->addWidget(selectors_);
    formLayout->addStretch();
    detail_->addWidget(form_);
    body->addWidget(detail_, 1);
    layout->addLayout(body, 1);
    layout->addWidget(rule(Qt::Horizontal, this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    count_ = new QLabel(this);
    count_->setFont(DesignTokens::caption2());
    count_->setAccessibleName("Pane count");
    footer->addWidget(count_);
    footer->addStretch();
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setAutoDefault(false);
    save_ = new QPushButton("Save", this);
    save_->setDefault(true);
    footer->addWidget(cancel_);
    footer->addWidget(save_);
    layout->addLayout(footer);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (onSave_)
            onSave_(editor_.draft());
        accept();
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        editor_.addPane(session_->catalog());
        rebuildList();
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        editor_.removeSelectedPane();
        rebuildList();
    });
    auto* deleteKey = new QShortcut(QKeySequence::Delete, list_, nullptr, nullptr, Qt::WidgetShortcut);
    auto* backspace = new QShortcut(QKeySequence(Qt::Key_Backspace), list_, nullptr, nullptr, Qt::WidgetShortcut);
    for (auto* shortcut : {deleteKey, backspace})
        connect(shortcut, &QShortcut::activated, this, [this] {
            const int row = list_->currentRow();
            if (row < 0)
                return;
            editor_.deletePanes({static_cast<std::size_t>(row)});
            rebuildList();
        });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (building_)
            return;
        const auto& panes = editor_.draft().panes;
        editor_.select(row >= 0 && row < static_cast<int>(panes.size())
                           ? std::optional<WorkspaceID>(panes[static_cast<std::size_t>(row)].id)
                           : std::nullopt);
        refreshForm();
    });
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int from, int, const QModelIndex&, int to) { listRowsMoved(from, to); });
    connect(kind_, &KindPickerField::kindChosen, this,
            [this](const QString& id) { editSelected([&](WorkspacePane& pane) { pane.kindID = id.toStdString(); }); });
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
        editSelected([&](WorkspacePane& pane) { pane.title = PaneEditorModel::optionalText(text.toStdString()); });
    });
    connect(labelSelector_, &QLineEdit::textEdited, this, [this](const QString& text) {
        editSelected([&](WorkspacePane& pane) { pane.labelSelector = PaneEditorModel::optionalText(text.toStdString()); });
    });
    connect(fieldSelector_, &QLineEdit::textEdited, this, [this](const QString& text) {
        editSelected([&](WorkspacePane& pane) { pane.fieldSelector = PaneEditorModel::optionalText(text.toStdString()); });
    });
    connect(namespace_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = namespace_->itemData(index);
        editSelected([&](WorkspacePane& pane) {
            pane.namespaceName = value.isNull() ? std::nullopt : std::optional<std::string>(value.toString().toStdString());
        });
    });
    connect(selectorsToggle_, &QToolButton::toggled, this, [this](bool open) {
        selectors_->setVisible(open);
        selectorsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    // The catalogue and the namespaces may arrive while the sheet is open.
    auto redraw = [this] {
        for (int i = 0; i < list_->count(); ++i)
            refreshRow(i);
        refreshForm();
    };
    connections_.emplace_back(session_->catalogChanged.connect(redraw));
    connections_.emplace_back(session_->listedNamespacesChanged.connect(redraw));
    rebuildList();
}

PaneEditorDialog::~PaneEditorDialog() { connections_.clear(); }

void PaneEditorDialog::rebuildList()
{
    building_ = true;
    list_->clear();
    const auto& panes = editor_.draft().panes;
    int selected = -1;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        auto* item = new QListWidgetItem(list_);
        item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
        if (editor_.selection() == panes[i].id)
            selected = static_cast<int>(i);
        refreshRow(static_cast<int>(i));
    }
    list_->setCurrentRow(selected);
    building_ = false;
    count_->setText(qs(editor_.paneCountText()));
    refreshForm();
}

void PaneEditorDialog::refreshRow(int position)
{
    auto* item = list_->item(position);
    const auto& panes = editor_.draft().panes;
    if (!item || position >= static_cast<int>(panes.size()))
        return;
    const auto& pane = panes[static_cast<std::size_t>(position)];
    const auto& catalog = session_->catalog();
    const auto* kind = catalogKind(catalog, pane.kindID);
    const auto appearance = kind ? components::kindAppearance(*kind)
                                 : components::KindAppearance{"questionmark.square.dashed", SystemColor::secondary};
    item->setIcon(QIcon(components::ui::SymbolIcons::tintedPixmap(
        appearance.symbolName, 18, DesignTokens::color(appearance.tint, palette()), devicePixelRatioF())));
    const QString title = qs(PaneEditorModel::rowTitle(pane, catalog));
    item->setText(title + QStringLiteral("\n") + qs(PaneEditorModel::rowScope(pane, catalog)));
    item->setData(Qt::AccessibleTextRole, title);
}

void PaneEditorDialog::refreshForm()
{
    remove_->setEnabled(editor_.selection().has_value());
    auto* pane = editor_.selectedPane();
    if (!pane) {
        empty_->setContent({"No pane selected", "rectangle.grid.2x2", qs(editor_.noSelectionText())});
        detail_->setCurrentWidget(empty_);
        return;
    }
    detail_->setCurrentWidget(form_);
    const auto& catalog = session_->catalog();
    const auto* kind = catalogKind(catalog, pane->kindID);
    kind_->setKindID(pane->kindID);
    if (title_->text() != qs(pane->title.value_or("")))
        title_->setText(qs(pane->title.value_or("")));
    title_->setPlaceholderText(kind ? qs(kind->kind) : qs(pane->kindID));
    if (labelSelector_->text() != qs(pane->labelSelector.value_or("")))
        labelSelector_->setText(qs(pane->labelSelector.value_or("")));
    if (fieldSelector_->text() != qs(pane->fieldSelector.value_or("")))
        fieldSelector_->setText(qs(pane->fieldSelector.value_or("")));
    namespace_->clear();
    namespace_->addItem("All namespaces", QVariant());
    for (const auto& name : PaneEditorModel::namespaceOptions(session_->namespaceNames(), pane->namespaceName))
        namespace_->addItem(qs(name), qs(name));
    namespace_->setCurrentIndex(pane->namespaceName ? std::max(0, namespace_->findData(qs(*pane->namespaceName))) : 0);
    const bool clusterScoped = kind && !kind->namespaced;
    namespace_->setEnabled(!clusterScoped);
    clusterNote_->setVisible(clusterScoped);
}

void PaneEditorDialog::editSelected(const std::function<void(WorkspacePane&)>& change)
{
    auto* pane = editor_.selectedPane();
    if (!pane)
        return;
    change(*pane);
    const auto& panes = editor_.draft().panes;
    for (std::size_t i = 0; i < panes.size(); ++i)
        if (panes[i].id == pane->id)
            refreshRow(static_cast<int>(i));
    refreshForm();
}

void PaneEditorDialog::listRowsMoved(int from, int to)
{
    // The list moved its row already; the draft follows, then the list is drawn from it again.
    editor_.movePanes({static_cast<std::size_t>(from)}, static_cast<std::size_t>(to));
    QMetaObject::invokeMethod(this, &PaneEditorDialog::rebuildList, Qt::QueuedConnection);
}

QString PaneEditorDialog::noSelectionText() const
{
    return detail_->currentWidget() == empty_ ? qs(editor_.noSelectionText()) : QString();
}

} // namespace dorvane::workspaces::ui
