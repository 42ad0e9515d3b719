#include "Dorvane/yaml/ui/YAMLTabView.h"

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/WriteWarningsBanner.h"
#include "Dorvane/yaml/YAMLTabModel.h"
#include "Dorvane/yaml/ui/YAMLConflictView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::editing::ui {

using components::StatusSeverity;
using components::SystemColor;
using components::ui::DesignTokens;

namespace {

QPlainTextEdit* monospacedText(QWidget* parent, bool readOnly)
{
    auto* text = new QPlainTextEdit(parent);
    text->setFont(DesignTokens::calloutMono());
    text->setReadOnly(readOnly);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFrameShape(QFrame::NoFrame);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (readOnly)
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return text;
}

// The conflict sheet: closing it is keep editing, except while a re-apply is under way.
class ConflictSheet : public QDialog {
public:
    ConflictSheet(QWidget* parent, std::function<bool()> busy) : QDialog(parent), busy_(std::move(busy)) {}

    void reject() override
    {
        if (!busy_())
            QDialog::reject();
    }

private:
    std::function<bool()> busy_;
};

} // namespace

YAMLTabView::YAMLTabView(std::shared_ptr<ClusterSession> session, client::ResourceKind kind, watch::RowItem row,
                         std::optional<client::JSONValue> object, std::optional<std::string> rawJSON,
                         std::optional<std::string> fetchError, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<YAMLTabModel>(std::move(session), std::move(kind), std::move(row), std::move(object),
                                            std::move(rawJSON), std::move(fetchError)))
{
    setAccessibleName(QStringLiteral("YAML"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 4, 12, 4);
    bar->setSpacing(8);
    managedFields_ = new QCheckBox(QStringLiteral("managedFields"), this);
    managedFields_->setFont(DesignTokens::caption());
    managedFields_->setToolTip(QStringLiteral("Include metadata.managedFields (hidden by default)"));
    managedFields_->setAccessibleName(QStringLiteral("managedFields"));
    reveal_ = new QPushButton(QStringLiteral("Reveal values"), this);
    reveal_->setCheckable(true);
    reveal_->setFlat(true);
    reveal_->setFont(DesignTokens::caption());
    reveal_->setToolTip(QStringLiteral("Show the Secret's data and stringData values"));
    reveal_->setAccessibleName(QStringLiteral("Reveal values"));
    reveal_->setIcon(components::ui::SymbolButton("eye", SystemColor::secondary, 14).icon());
    editingLabel_ = new QLabel(QStringLiteral("Editing"), this);
    editingLabel_->setFont(DesignTokens::caption());
    QPalette secondary = editingLabel_->palette();
    secondary.setColor(QPalette::WindowText, DesignTokens::color(SystemColor::secondary, secondary));
    editingLabel_->setPalette(secondary);
    copy_ = new components::ui::SymbolButton("doc.on.doc", SystemColor::primary, 16, this);
    copy_->setText(QStringLiteral("Copy"));
    copy_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy_->setToolTip(QStringLiteral("Copy YAML"));
    copy_->setAccessibleName(QStringLiteral("Copy"));
    edit_ = new components::ui::SymbolButton("pencil", SystemColor::primary, 16, this);
    edit_->setText(QStringLiteral("Edit"));
    edit_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    edit_->setAutoRaise(false);
    edit_->setToolTip(QStringLiteral("Edit and apply this object (kubectl edit)"));
    edit_->setAccessibleName(QStringLiteral("Edit"));
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setFixedSize(48, 8);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Saving"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setAccessibleName(QStringLiteral("Save"));
    save_->setToolTip(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    bar->addWidget(managedFields_);
    bar->addWidget(reveal_);
    bar->addWidget(editingLabel_);
    bar->addStretch(1);
    bar->addWidget(progress_);
    bar->addWidget(copy_);
    bar->addWidget(edit_);
    bar->addWidget(cancel_);
    bar->addWidget(save_);
    column->addLayout(bar);
    column->addWidget(new components::ui::Divider(this));

    pages_ = new QStackedWidget(this);
    auto* reading = new QWidget(pages_);
    readingColumn_ = new QVBoxLayout(reading);
    readingColumn_->setContentsMargins(0, 0, 0, 0);
    readingColumn_->setSpacing(0);
    text_ = monospacedText(reading, true);
    text_->setAccessibleName(QStringLiteral("YAML text"));
    text_->document()->setDocumentMargin(12);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    readingColumn_->addWidget(text_, 1);
    pages_->addWidget(reading);

    auto* editing = new QWidget(pages_);
    auto* editingColumn = new QVBoxLayout(editing);
    editingColumn->setContentsMargins(4, 0, 4, 0);
    editingColumn->setSpacing(0);
    editor_ = monospacedText(editing, false);
    editor_->setAccessibleName(QStringLiteral("YAML editor"));
    editingColumn->addWidget(editor_, 1);
    errorText_ = new QLabel();
    errorText_->setFont(DesignTokens::captionMono());
    errorText_->setWordWrap(true);
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorText_->setAccessibleName(QStringLiteral("Save error"));
    // A wrapped label asks for little width; let it take the banner's.
    errorText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    errorBanner_ = new components::ui::StatusBanner(StatusSeverity::warning, true, errorText_, editing);
    auto* errorPad = new QVBoxLayout();
    errorPad->setContentsMargins(8, 12, 8, 12);
    errorPad->addWidget(errorBanner_);
    editingColumn->addLayout(errorPad);
    pages_->addWidget(editing);
    column->addWidget(pages_, 1);

    connect(managedFields_, &QCheckBox::toggled, this, [this](bool on) { model_->setShowManagedFields(on); });
    connect(reveal_, &QPushButton::toggled, this, [this](bool on) { model_->setValuesRevealed(on); });
    connect(copy_, &QToolButton::clicked, this, [this] { copyText(); });
    connect(edit_, &QToolButton::clicked, this, [this] { model_->beginEditing(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_->cancelEditing(); });
    connect(save_, &QPushButton::clicked, this, [this] { model_->save(); });
    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    saveShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveShortcut, &QShortcut::activated, this, [this] {
        if (model_->editing() && !model_->saving())
            model_->save();
    });
    connect(editor_, &QPlainTextEdit::textChanged, this,
            [this] { model_->setDraft(editor_->toPlainText().toStdString()); });

    modelChanged_ = model_->changed.connect([this] { refresh(); });
    refresh();
}

YAMLTabView::~YAMLTabView()
{
    modelChanged_.disconnect();
    if (sheet_)
        delete sheet_.data();
}

void YAMLTabView::setLoaded(std::optional<client::JSONValue> object, std::optional<std::string> rawJSON,
                            std::optional<std::string> fetchError)
{
    model_->setLoaded(std::move(object), std::move(rawJSON), std::move(fetchError));
}

bool YAMLTabView::hasUnsavedDraft() const { return model_->hasUnsavedDraft(); }

bool YAMLTabView::confirmDiscardingDraft(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Discard the unsaved YAML edit?"),
                    QStringLiteral("Discard the unsaved YAML edit?"), QMessageBox::NoButton, parent);
    box.setInformativeText(QStringLiteral("Your changes to this object have not been applied to the cluster."));
    QPushButton* discard = box.addButton(QStringLiteral("Discard Edit"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == discard;
}

bool YAMLTabView::confirmLeaving(QWidget* scope)
{
    if (!scope)
        return true;
    QList<YAMLTabView*> tabs = scope->findChildren<YAMLTabView*>();
    if (auto* self = qobject_cast<YAMLTabView*>(scope))
        tabs.append(self);
    const bool unsaved = std::any_of(tabs.begin(), tabs.end(), [](YAMLTabView* tab) { return tab->hasUnsavedDraft(); });
    return !unsaved || confirmDiscardingDraft(scope->window());
}

QString YAMLTabView::saveErrorText() const { return errorBanner_->isVisible() ? errorText_->text() : QString(); }

void YAMLTabView::copyText()
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(model_->yamlText()));
}

void YAMLTabView::refresh()
{
    const YAMLTabModel& m = *model_;
    const bool editing = m.editing();
    const bool saving = m.saving();
    managedFields_->setVisible(!editing);
    reveal_->setVisible(!editing && m.masksValues());
    reveal_->setChecked(m.valuesRevealed());
    copy_->setVisible(!editing);
    edit_->setVisible(!editing);
    edit_->setEnabled(m.canEdit());
    editingLabel_->setVisible(editing);
    progress_->setVisible(editing && saving);
    cancel_->setVisible(editing);
    save_->setVisible(editing);
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);

    const QString text = QString::fromStdString(m.yamlText());
    if (text_->toPlainText() != text) {
        const int scrolled = text_->verticalScrollBar()->value();
        text_->setPlainText(text);
        text_->verticalScrollBar()->setValue(scrolled);
    }
    if (m.outcome().warnings() != shownWarnings_) {
        shownWarnings_ = m.outcome().warnings();
        delete warnings_;
        warnings_ = nullptr;
        if (!shownWarnings_.empty()) {
            warnings_ = new QWidget();
            auto* pad = new QVBoxLayout(warnings_);
            pad->setContentsMargins(12, 12, 12, 12);
            pad->addWidget(new components::ui::WriteWarningsBanner(shownWarnings_, [this] { model_->dismissWarnings(); },
                                                                   warnings_));
            readingColumn_->insertWidget(0, warnings_);
        }
    }

    pages_->setCurrentIndex(editing ? 1 : 0);
    if (editing) {
        const QString draft = QString::fromStdString(m.draft());
        if (editor_->toPlainText() != draft) {
            const QSignalBlocker block(editor_);
            editor_->setPlainText(draft);
        }
    }
    editor_->setReadOnly(saving);
    if (m.outcome().isFailed()) {
        errorText_->setText(QString::fromStdString(m.outcome().message()));
        errorBanner_->setVisible(true);
    } else {
        errorBanner_->setVisible(false);
    }
    refreshConflict();
}

void YAMLTabView::refreshConflict()
{
    const auto& conflict = model_->conflict();
    if (!conflict) {
        shownConflict_.clear();
        conflictView_ = nullptr;
        if (sheet_) {
            QDialog* sheet = sheet_.data();
            sheet_ = nullptr;
            sheet->hide();
            sheet->deleteLater();
        }
        return;
    }
    if (conflict->id != shownConflict_) {
        // A new conflict gets a new sheet, so its difference is computed for the new pair of texts.
        if (sheet_) {
            QDialog* old = sheet_.data();
            sheet_ = nullptr;
            old->hide();
            old->deleteLater();
        }
        shownConflict_ = conflict->id;
        auto* sheet = new ConflictSheet(window(), [this] { return model_->saving(); });
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setWindowTitle(QStringLiteral("Write conflict"));
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        YAMLConflictView::Actions actions;
        actions.reapply = [this] { model_->reapply(); };
        actions.discard = [this] { model_->discardEdits(); };
        actions.keepEditing = [this] { model_->keepEditing(); };
        conflictView_ = new YAMLConflictView(conflict->liveYAML, conflict->draftYAML, std::move(actions), sheet);
        layout->addWidget(conflictView_);
        // Closed by the window system: as keep editing.
        connect(sheet, &QDialog::rejected, this, [this, sheet] {
            if (sheet_ == sheet)
                model_->keepEditing();
        });
        sheet->resize(conflictView_->sizeHint());
        sheet_ = sheet;
        sheet->show();
    }
    conflictView_->setReapplying(model_->saving());
}

} // namespace dorvane::editing::ui
