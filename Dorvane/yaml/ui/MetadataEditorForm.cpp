#include "Dorvane/yaml/ui/MetadataEditorForm.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/SymbolButton.h"
#include "Dorvane/components/ui/WriteWarningsBanner.h"
#include "Dorvane/yaml/SecretMasking.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::editing::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using List = MetadataEditorModel::List;

namespace {

void tint(QWidget* widget, SystemColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::color(color, palette));
    palette.setColor(QPalette::Text, DesignTokens::color(color, palette));
    widget->setPalette(palette);
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(DesignTokens::calloutMedium());
    label->setAccessibleName(text);
    return label;
}

QLineEdit* monoField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFont(DesignTokens::captionMono());
    field->setPlaceholderText(placeholder);
    return field;
}

} // namespace

MetadataEditorForm::MetadataEditorForm(std::unique_ptr<MetadataEditorModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    labels_.which = List::labels;
    annotations_.which = List::annotations;
    setAccessibleName(QStringLiteral("Edit labels & annotations"));
    setFixedWidth(formWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QVBoxLayout();
    header->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Edit labels & annotations"), this);
    title->setFont(DesignTokens::headline());
    title->setAccessibleName(title->text());
    std::string subtitleText = model_->name();
    if (model_->namespaceName())
        subtitleText += " \u00B7 " + *model_->namespaceName();
    auto* subtitle = new QLabel(QString::fromStdString(subtitleText), this);
    subtitle->setFont(DesignTokens::captionMono());
    tint(subtitle, SystemColor::secondary);
    header->addWidget(title);
    header->addWidget(subtitle);
    column->addLayout(header);

    auto* scroll = scroll_ = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sections = sections_ = new QWidget();
    auto* sectionColumn = new QVBoxLayout(sections);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(12);
    sectionColumn->addWidget(buildSection(labels_, QStringLiteral("Labels"), QStringLiteral("Add label")));
    sectionColumn->addWidget(
        buildSection(annotations_, QStringLiteral("Annotations"), QStringLiteral("Add annotation")));

    auto* nudgeSection = new QWidget(sections);
    auto* nudgeColumn = new QVBoxLayout(nudgeSection);
    nudgeColumn->setContentsMargins(0, 0, 0, 0);
    nudgeColumn->setSpacing(4);
    nudgeColumn->addWidget(heading(QStringLiteral("Nudge"), nudgeSection));
    auto* note = new QLabel(QStringLiteral("Stamp a changing annotation to force the controller to reconcile."),
                            nudgeSection);
    note->setFont(DesignTokens::caption());
    note->setWordWrap(true);
    tint(note, SystemColor::secondary);
    nudgeColumn->addWidget(note);
    auto* nudgeRow = new QHBoxLayout();
    nudgeRow->setSpacing(4);
    pokeKey_ = monoField(QStringLiteral("annotation key"), nudgeSection);
    pokeKey_->setAccessibleName(QStringLiteral("annotation key"));
    pokeKey_->setText(QString::fromStdString(model_->pokeKey()));
    nudge_ = new QPushButton(QStringLiteral("Nudge"), nudgeSection);
    nudge_->setIcon(components::ui::SymbolButton("bolt", SystemColor::primary, 16).icon());
    nudge_->setAccessibleName(QStringLiteral("Nudge"));
    nudgeRow->addWidget(pokeKey_, 1);
    nudgeRow->addWidget(nudge_);
    nudgeColumn->addLayout(nudgeRow);
    sectionColumn->addWidget(nudgeSection);
    sectionColumn->addStretch(1);
    scroll->setWidget(sections);
    column->addWidget(scroll);
    column->addWidget(new components::ui::Divider(this));

    auto* commandRow = new QHBoxLayout();
    commandRow->setSpacing(4);
    command_ = new QLabel(this);
    command_->setFont(DesignTokens::captionMono());
    command_->setWordWrap(true);
    command_->setTextFormat(Qt::PlainText);
    command_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    command_->setAccessibleName(QStringLiteral("kubectl command"));
    command_->setMaximumHeight(QFontMetrics(command_->font()).lineSpacing() * 3 + 2);
    copyCommand_ = new components::ui::SymbolButton("doc.on.doc", SystemColor::secondary, 14, this);
    copyCommand_->setToolTip(QStringLiteral("Copy kubectl command"));
    copyCommand_->setAccessibleName(QStringLiteral("Copy kubectl command"));
    commandRow->addWidget(command_, 1);
    commandRow->addWidget(copyCommand_, 0, Qt::AlignTop);
    column->addLayout(commandRow);

    failure_ = new QLabel(this);
    failure_->setFont(DesignTokens::captionMono());
    failure_->setWordWrap(true);
    failure_->setAccessibleName(QStringLiteral("Save failure"));
    column->addWidget(failure_);
    warningsSlot_ = new QVBoxLayout();
    warningsSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(warningsSlot_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setFixedSize(48, 8);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Saving"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setAccessibleName(QStringLiteral("Save"));
    save_->setDefault(true);
    buttons->addWidget(progress_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(pokeKey_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setPokeKey(text.toStdString()); });
    connect(nudge_, &QPushButton::clicked, this, [this] { model_->nudge(); });
    connect(copyCommand_, &QToolButton::clicked, this, [this] {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(model_->patchCommandText()));
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    connect(save_, &QPushButton::clicked, this, [this] { model_->save(); });
    modelChanged_ = model_->changed.connect([this] { refresh(); });
    modelFinished_ = model_->finished.connect([this] { Q_EMIT closeRequested(); });
    rebuildRows(labels_);
    rebuildRows(annotations_);
    refresh();
}

MetadataEditorForm::~MetadataEditorForm()
{
    modelChanged_.disconnect();
    modelFinished_.disconnect();
}

QWidget* MetadataEditorForm::buildSection(Section& section, const QString& title, const QString& addTitle)
{
    auto* widget = new QWidget();
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(heading(title, widget));
    section.rows = new QVBoxLayout();
    section.rows->setSpacing(4);
    column->addLayout(section.rows);
    section.add = new components::ui::SymbolButton("plus", SystemColor::accent, 12, widget);
    section.add->setText(addTitle);
    section.add->setFont(DesignTokens::caption());
    section.add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    section.add->setAccessibleName(addTitle);
    column->addWidget(section.add, 0, Qt::AlignLeft);
    const List which = section.which;
    connect(section.add, &QToolButton::clicked, this, [this, which] {
        const auto id = model_->addEntry(which);
        for (const RowWidgets& row : rows(which)) {
            if (row.id == id && row.keyField)
                row.keyField->setFocus();
        }
    });
    return widget;
}

void MetadataEditorForm::rebuildRows(Section& section)
{
    for (RowWidgets& row : section.shown)
        delete row.row;
    section.shown.clear();
    for (const MetadataEditorModel::Entry& entry : model_->list(section.which)) {
        RowWidgets widgets;
        widgets.id = entry.id;
        widgets.existing = entry.existing;
        widgets.row = new QWidget();
        auto* row = new QHBoxLayout(widgets.row);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const std::uint64_t id = entry.id;
        if (entry.existing) {
            widgets.keyLabel = new QLabel(QString::fromStdString(entry.key), widgets.row);
            widgets.keyLabel->setFont(DesignTokens::captionMono());
            widgets.keyLabel->setMinimumWidth(120);
            widgets.keyLabel->setAccessibleName(QString::fromStdString(entry.key));
            row->addWidget(widgets.keyLabel);
        } else {
            widgets.keyField = monoField(QStringLiteral("key"), widgets.row);
            widgets.keyField->setMinimumWidth(120);
            widgets.keyField->setAccessibleName(QStringLiteral("key"));
            widgets.keyField->setText(QString::fromStdString(entry.key));
            connect(widgets.keyField, &QLineEdit::textEdited, this,
                    [this, id](const QString& text) { model_->setKey(id, text.toStdString()); });
            row->addWidget(widgets.keyField);
        }
        widgets.valueField = monoField(QStringLiteral("value"), widgets.row);
        if (entry.concealed) {
            widgets.valueField->setText(QString::fromUtf8(SecretMasking::concealedAnnotationText.data(), qsizetype(SecretMasking::concealedAnnotationText.size())));
            widgets.valueField->setReadOnly(true);
            widgets.valueField->setCursorPosition(0);
        } else {
            widgets.valueField->setText(QString::fromStdString(entry.value));
        }
        widgets.valueField->setAccessibleName(QStringLiteral("value of ") +
                                              QString::fromStdString(entry.key.empty() ? "new row" : entry.key));
        connect(widgets.valueField, &QLineEdit::textEdited, this,
                [this, id](const QString& text) { model_->setValue(id, text.toStdString()); });
        row->addWidget(widgets.valueField, 1);
        widgets.action = new components::ui::SymbolButton(entry.existing ? "trash" : "xmark.circle",
                                                          SystemColor::secondary, 14, widgets.row);
        connect(widgets.action, &QToolButton::clicked, this, [this, id, existing = entry.existing] {
            if (existing)
                model_->toggleRemoved(id);
            else
                model_->discard(id);
        });
        row->addWidget(widgets.action);
        section.rows->addWidget(widgets.row);
        section.shown.push_back(widgets);
    }
}

const std::vector<MetadataEditorForm::RowWidgets>& MetadataEditorForm::rows(List which) const
{
    return which == List::labels ? labels_.shown : annotations_.shown;
}

QToolButton* MetadataEditorForm::addButton(List which) const
{
    return which == List::labels ? labels_.add : annotations_.add;
}

QString MetadataEditorForm::commandText() const { return command_->text(); }

QString MetadataEditorForm::failureText() const { return failure_->isVisible() ? failure_->text() : QString(); }

void MetadataEditorForm::refresh()
{
    for (Section* section : {&labels_, &annotations_}) {
        const auto& entries = model_->list(section->which);
        bool same = entries.size() == section->shown.size();
        for (std::size_t i = 0; same && i < entries.size(); ++i)
            same = entries[i].id == section->shown[i].id;
        if (!same)
            rebuildRows(*section);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = entries[i];
            RowWidgets& widgets = section->shown[i];
            if (!entry.existing)
                continue;
            QFont font = DesignTokens::captionMono();
            font.setStrikeOut(entry.removed);
            widgets.keyLabel->setFont(font);
            tint(widgets.keyLabel, entry.removed ? SystemColor::tertiary : SystemColor::primary);
            widgets.valueField->setEnabled(!entry.removed);
            auto* action = static_cast<components::ui::SymbolButton*>(widgets.action);
            action->setSymbol(entry.removed ? "arrow.uturn.backward" : "trash");
            action->setToolTip(entry.removed ? QStringLiteral("Keep") : QStringLiteral("Remove"));
            action->setAccessibleName((entry.removed ? QStringLiteral("Keep ") : QStringLiteral("Remove ")) +
                                      QString::fromStdString(entry.key));
        }
        for (RowWidgets& widgets : section->shown) {
            if (!widgets.existing) {
                widgets.action->setToolTip(QStringLiteral("Discard"));
                widgets.action->setAccessibleName(QStringLiteral("Discard"));
            }
        }
    }

    const writes::WriteOutcome& outcome = model_->outcome();
    const bool saving = outcome.isInFlight();
    const bool changes = model_->hasChanges();
    command_->setText(QString::fromStdString(changes ? model_->patchCommandText()
                                                     : std::string(MetadataEditorModel::noChangesText)));
    tint(command_, changes ? SystemColor::secondary : SystemColor::tertiary);
    copyCommand_->setVisible(changes);
    nudge_->setEnabled(model_->canNudge());
    nudge_->setToolTip(QString::fromStdString(model_->nudgeCommandText()));
    save_->setEnabled(model_->canSave());
    progress_->setVisible(saving);
    failure_->setVisible(outcome.isFailed());
    failure_->setText(QStringLiteral("Save failed: ") + QString::fromStdString(outcome.message()));
    if (outcome.warnings() != shownWarnings_) {
        shownWarnings_ = outcome.warnings();
        delete warnings_;
        warnings_ = nullptr;
        if (!shownWarnings_.empty()) {
            warnings_ = new components::ui::WriteWarningsBanner(shownWarnings_, [this] { model_->dismissWarnings(); },
                                                                this);
            warningsSlot_->addWidget(warnings_);
        }
    }
    // The sections scroll only beyond 320 points; below that the form grows with its rows.
    sections_->layout()->activate();
    scroll_->setFixedHeight(std::min(maximumScrollHeight, sections_->sizeHint().height()));
    adjustSize();
}

} // namespace dorvane::editing::ui
