/*
 * Builds the taint form over a TaintEditor and redraws it from that editor's state. Typing and
 * clicks go to the editor by entry id; its changed signal runs refresh(), which syncs the rows and
 * then sets the warning, preview, banners and buttons. Row widgets are matched to entries by id
 * and reused, so a field being typed in survives the refresh its own edit causes. The constructor
 * has to create the widgets before it connects the signals, because refresh() uses them unchecked.
 */
#include "Dorvane/writes/ui/TaintEditorForm.h"

#include "Dorvane/components/ui/ContextTag.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/WriteWarningsBanner.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/ui/BusyIndicator.h"
#include "Dorvane/writes/ui/CommandPreview.h"
#include "Dorvane/writes/ui/WriteOutcomeArea.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::writes::ui {

using components::ui::DesignTokens;
using components::ui::SymbolButton;
using components::ui::TokenLabel;

// The widgets of one row; the text fields are filled once, so typing never loses the cursor.
class TaintRowWidgets : public QWidget {
public:
    // The entry is read only during construction. The handlers keep a copy of its id instead, so a
    // row still reaches its own entry after others are added, dropped or moved.
    TaintRowWidgets(TaintEditor& editor, const TaintEditor::Entry& entry, QWidget* parent)
        : QWidget(parent), id_(entry.id), existing_(entry.existing)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const QString key = QString::fromStdString(entry.key);
        // The key of an existing taint is fixed text and only a new row gets a key field, so
        // exactly one of keyLabel_ and keyField_ is set.
        if (existing_) {
            keyLabel_ = new TokenLabel(key, DesignTokens::captionMono(), components::SystemColor::primary);
            keyLabel_->setMinimumWidth(150);
            keyLabel_->setAccessibleName(QStringLiteral("Taint key ") + key);
            row->addWidget(keyLabel_, 1);
        } else {
            keyField_ = new QLineEdit(key);
            keyField_->setPlaceholderText(QStringLiteral("key"));
            keyField_->setFont(DesignTokens::captionMono());
            keyField_->setMinimumWidth(150);
            keyField_->setAccessibleName(QStringLiteral("New taint key"));
            connect(keyField_, &QLineEdit::textEdited, this,
                    [&editor, id = id_](const QString& text) { editor.setKey(id, text.toStdString()); });
            row->addWidget(keyField_, 1);
        }
        valueField_ = new QLineEdit(QString::fromStdString(entry.value));
        valueField_->setPlaceholderText(QStringLiteral("value"));
        valueField_->setFont(DesignTokens::captionMono());
        valueField_->setMaximumWidth(90);
        valueField_->setAccessibleName(QStringLiteral("Taint value"));
        connect(valueField_, &QLineEdit::textEdited, this,
                [&editor, id = id_](const QString& text) { editor.setValue(id, text.toStdString()); });
        row->addWidget(valueField_);
        effect_ = new QComboBox;
        for (const char* effect : TaintEditor::effects)
            effect_->addItem(QString::fromLatin1(effect));
        // The effect is selected before the signal is connected, otherwise filling in the row
        // would reach the editor as a user's edit.
        effect_->setCurrentText(QString::fromStdString(entry.effect));
        effect_->setAccessibleName(QStringLiteral("effect"));
        connect(effect_, &QComboBox::currentTextChanged, this,
                [&editor, id = id_](const QString& text) { editor.setEffect(id, text.toStdString()); });
        row->addWidget(effect_);
        button_ = new SymbolButton(existing_ ? "trash" : "xmark.circle", components::SystemColor::secondary, 14);
        // An existing taint is only marked and can be kept again with the same button, while a new
        // row is dropped from the editor altogether.
        if (existing_)
            connect(button_, &QAbstractButton::clicked, this, [&editor, id = id_] { editor.toggleRemoved(id); });
        else
            connect(button_, &QAbstractButton::clicked, this, [&editor, id = id_] { editor.discard(id); });
        row->addWidget(button_);
        update(entry);
    }

    // Applies the removal mark and the button texts. It leaves the value text and the selected
    // effect alone, since writing them back during typing would move the cursor.
    void update(const TaintEditor::Entry& entry)
    {
        if (keyLabel_) {
            QFont font = DesignTokens::captionMono();
            font.setStrikeOut(entry.removed);
            keyLabel_->setFont(font);
            keyLabel_->setColor(entry.removed ? components::SystemColor::tertiary : components::SystemColor::primary);
        }
        valueField_->setEnabled(!entry.removed);
        effect_->setEnabled(!entry.removed);
        // On an existing row the button offers the opposite of the current state: a removed taint
        // shows the back arrow and "Keep", a kept one the trash and "Remove".
        if (existing_) {
            button_->setSymbol(entry.removed ? "arrow.uturn.backward" : "trash");
            const QString help = entry.removed ? QStringLiteral("Keep") : QStringLiteral("Remove");
            button_->setToolTip(help);
            button_->setAccessibleName(help);
        } else {
            button_->setToolTip(QStringLiteral("Discard"));
            button_->setAccessibleName(QStringLiteral("Discard"));
        }
    }

private:
    std::uint64_t id_;
    bool existing_;
    // Null in a new row; update() tests it before striking out the key.
    TokenLabel* keyLabel_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    QLineEdit* valueField_ = nullptr;
    QComboBox* effect_ = nullptr;
    SymbolButton* button_ = nullptr;
};

// The session is copied into session_ before it is moved into editor_, which relies on session_
// being declared first in the header. The given taints are shown at once, before load() is asked
// for the node.
TaintEditorForm::TaintEditorForm(std::shared_ptr<ClusterSession> session, std::string nodeName,
                                 std::vector<MutationService::NodeTaint> taints, std::function<void()> close,
                                 QWidget* parent)
    : QWidget(parent), session_(session), editor_(std::move(session), std::move(nodeName), std::move(taints)),
      close_(std::move(close))
{
    setAccessibleName(QStringLiteral("Edit taints"));
    setFixedWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    auto* title = new TokenLabel(QStringLiteral("Edit taints"), DesignTokens::headline(), components::SystemColor::primary);
    title->setAccessibleName(QStringLiteral("Edit taints"));
    header->addWidget(title);
    header->addWidget(
        new TokenLabel(QString::fromStdString(editor_.nodeName()), DesignTokens::captionMono(), components::SystemColor::secondary));
    if (const auto& context = session_->currentContextName()) {
        header->addSpacing(2);
        auto* tag = new components::ui::ContextTag(QString::fromStdString(*context));
        tag->setFont(DesignTokens::calloutMedium());
        header->addWidget(tag);
    }
    column->addLayout(header);

    rowsArea_ = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rowsArea_);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(4);
    emptyText_ = new TokenLabel(QStringLiteral("This node has no taints."), DesignTokens::caption(), components::SystemColor::secondary);
    rowsColumn->addWidget(emptyText_);
    // The rows have a layout of their own, apart from the empty text and the add button, so
    // syncRows() can count its insert positions from 0.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(4);
    rowsColumn->addLayout(rowsLayout_);
    auto* add = new SymbolButton("plus", components::SystemColor::accent, 12);
    add->setText(QStringLiteral("Add taint"));
    add->setAccessibleName(QStringLiteral("Add taint"));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setFont(DesignTokens::caption());
    // The click changes only the editor; the widget for the new row is made later by syncRows().
    connect(add, &QAbstractButton::clicked, this, [this] { editor_.addRow(); });
    rowsColumn->addWidget(add, 0, Qt::AlignLeft);
    rowsColumn->addStretch(1);
    scroll_ = new QScrollArea;
    auto* scroll = scroll_;
    scroll->setWidget(rowsArea_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(300);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll);

    // Both pointers are kept because refresh() sets the text on the label but shows or hides the
    // banner around it.
    noExecuteText_ = new QLabel;
    noExecuteText_->setFont(DesignTokens::calloutMedium());
    noExecuteText_->setWordWrap(true);
    noExecuteBanner_ = new components::ui::StatusBanner(components::StatusSeverity::warning, false, noExecuteText_);
    column->addWidget(noExecuteBanner_);
    column->addWidget(new components::ui::Divider);

    preview_ = new CommandPreview(QStringLiteral("kubectl commands"));
    column->addWidget(preview_);

    // Filled by refresh(): a failure goes in at the top and warnings below it.
    outcomeLayout_ = new QVBoxLayout;
    outcomeLayout_->setSpacing(4);
    column->addLayout(outcomeLayout_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    busy_ = new BusyIndicator;
    buttons->addWidget(busy_);
    reload_ = new QPushButton(QStringLiteral("Reload taints"));
    connect(reload_, &QPushButton::clicked, this, [this] { editor_.load(); });
    buttons->addWidget(reload_);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // close_ is called without a test here and on closeRequested, so the caller must pass a
    // callable; an empty std::function would throw.
    connect(cancel, &QPushButton::clicked, this, [this] { close_(); });
    buttons->addWidget(cancel);
    save_ = new QPushButton(QStringLiteral("Save"));
    save_->setDefault(true);
    save_->setAutoDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] { editor_.save(); });
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // The signals are connected before load(), so changes it makes reach refresh(). Both
    // connections are scoped and declared after editor_, so they are cut before the editor is
    // destroyed.
    changedConnection_ = editor_.changed.connect([this] { refresh(); });
    closeConnection_ = editor_.closeRequested.connect([this] { close_(); });
    refresh();
    editor_.load();
}

TaintEditorForm::~TaintEditorForm() = default;

// Brings the row widgets in line with the editor's rows in three passes: reuse or create, retire
// the leftovers, restore the order. If ids 1, 2, 3 become 1, 3, 4, then 1 and 3 are updated, 4 is
// created and 2 is retired.
void TaintEditorForm::syncRows()
{
    std::map<std::uint64_t, TaintRowWidgets*> kept;
    for (const auto& entry : editor_.rows()) {
        auto found = rowWidgets_.find(entry.id);
        if (found != rowWidgets_.end()) {
            found->second->update(entry);
            kept.insert(*found);
            // Erasing each match leaves in rowWidgets_ just the widgets whose entries are gone.
            // The pair has to be copied to kept first, as erasing invalidates the iterator.
            rowWidgets_.erase(found);
        } else {
            kept[entry.id] = new TaintRowWidgets(editor_, entry, rowsArea_);
        }
    }
    for (auto& [id, widgets] : rowWidgets_) {
        widgets->hide();
        widgets->deleteLater(); // may be the sender of the change
    }
    rowWidgets_ = std::move(kept);
    int index = 0;
    for (const auto& entry : editor_.rows()) {
        TaintRowWidgets* widgets = rowWidgets_[entry.id];
        // removeWidget() takes the widget out of the layout without deleting it, and does nothing
        // for a new one. Inserting from 0 upwards then gives the order of rows() and pushes
        // retired widgets still awaiting deletion behind the live ones.
        rowsLayout_->removeWidget(widgets);
        rowsLayout_->insertWidget(index++, widgets);
        // A child added to a parent that is already visible stays hidden until it is shown.
        widgets->show();
    }
}

// Redraws everything from the editor's current state, so it can run after any change. The rows are
// synced first because the list height is measured from them.
void TaintEditorForm::refresh()
{
    syncRows();
    emptyText_->setVisible(editor_.rows().empty());
    rowsArea_->setEnabled(editor_.rowsEnabled());
    // The list grows with its rows and scrolls beyond 300 points.
    rowsArea_->adjustSize();
    // A size hint of 120 gives a list 120 high, while 460 is cut to 300 and scrolls.
    scroll_->setFixedHeight(std::min(300, rowsArea_->sizeHint().height()));

    // Compares the taints as loaded with those a save would leave, so the banner is about
    // NoExecute taints this edit introduces; an empty text hides it.
    const auto warning = TaintEditor::noExecuteWarning(
        TaintEditor::newNoExecuteTaints(editor_.originalTaints(), editor_.desiredTaints()));
    noExecuteText_->setText(QString::fromStdString(warning));
    noExecuteBanner_->setVisible(!warning.empty());

    const auto lines = editor_.commandLines();
    QString commands;
    // The line break goes in front of each command but the first, so the text has no trailing
    // empty line.
    for (const auto& line : lines)
        commands += (commands.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(line);
    preview_->setCommand(commands, QStringLiteral("No changes yet"));

    const WriteOutcome& outcome = editor_.outcome();
    // The failure banner is given no callback into this form, so it can be deleted at once;
    // deleting null does nothing.
    delete failureBanner_;
    failureBanner_ = nullptr;
    if (outcome.isFailed()) {
        failureBanner_ = WriteOutcomeArea::errorBanner(QString::fromStdString("Save failed: " + outcome.message()));
        outcomeLayout_->insertWidget(0, failureBanner_);
    }
    // The warnings banner calls dismissWarnings(), which can lead back here while its button is
    // still handling the click. It is therefore hidden now and deleted once the event loop runs
    // again.
    if (warningsBanner_) {
        warningsBanner_->hide();
        warningsBanner_->deleteLater();
        warningsBanner_ = nullptr;
    }
    if (!outcome.warnings().empty()) {
        warningsBanner_ = new components::ui::WriteWarningsBanner(outcome.warnings(), [this] { editor_.dismissWarnings(); });
        outcomeLayout_->addWidget(warningsBanner_);
    }
    busy_->setVisible(outcome.isInFlight());
    reload_->setVisible(outcome.isFailed());
    save_->setEnabled(editor_.canSave());
    // The width is fixed, so this fits the height to the rows and banners now shown.
    adjustSize();
}

} // namespace dorvane::writes::ui
