#include "Dorvane/tables/ui/SelectorFilterButton.h"

#include "Dorvane/components/SelectorSummary.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/components/ui/ProminentButton.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/session/ClusterSession.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::tables::ui {

namespace {

using components::SelectorSummary;
using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::Popover;
using components::ui::ProminentButton;
using components::ui::TokenLabel;

SelectorSummary summaryOf(const ClusterSession& session)
{
    return {session.labelSelector(), session.fieldSelector()};
}

QLineEdit* selectorField(const QString& accessibleName, const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(DesignTokens::calloutMono());
    field->setAccessibleName(accessibleName);
    field->setClearButtonEnabled(false);
    return field;
}

} // namespace

SelectorFilterButton::SelectorFilterButton(std::shared_ptr<ClusterSession> session, QWidget* parent)
    : SymbolButton(SelectorSummary().symbolName(), SystemColor::primary, 16, parent), session_(std::move(session)),
      popover_(new Popover(this))
{
    setText(QStringLiteral("Selectors"));
    setAccessibleName(QStringLiteral("Selectors"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] { setEditorShown(!editorShown_); });
    connect(popover_, &Popover::dismissed, this, [this] { setEditorShown(false); });
    labelChanged_ = session_->labelSelectorChanged.connect([this] { refresh(); });
    fieldChanged_ = session_->fieldSelectorChanged.connect([this] { refresh(); });
    refresh();
}

SelectorFilterButton::~SelectorFilterButton() = default;

QLineEdit* SelectorFilterButton::labelField() const { return labelField_; }

QLineEdit* SelectorFilterButton::fieldField() const { return fieldField_; }

QPushButton* SelectorFilterButton::applyButton() const { return apply_; }

QPushButton* SelectorFilterButton::clearButton() const { return clear_; }

void SelectorFilterButton::refresh()
{
    const SelectorSummary summary = summaryOf(*session_);
    setSymbol(summary.symbolName());
    // The icon theme draws the filled and the outlined funnel alike: the tint tells them apart.
    setColor(summary.active() ? SystemColor::accent : SystemColor::primary);
    setToolTip(QString::fromStdString(summary.helpText()));
    updateClear();
}

void SelectorFilterButton::setEditorShown(bool shown)
{
    if (editorShown_ == shown)
        return;
    editorShown_ = shown;
    if (shown) {
        popover_->setContent(buildEditor());
        popover_->open();
        labelField_->setFocus();
    } else if (popover_->isVisible()) {
        popover_->hide();
    }
    Q_EMIT editorShownChanged(shown);
}

QWidget* SelectorFilterButton::buildEditor()
{
    auto* editor = new QWidget;
    editor->setFixedWidth(320);
    editor->setAccessibleName(QStringLiteral("Server-side selectors"));
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(new TokenLabel(QStringLiteral("Server-side selectors"), DesignTokens::headline(),
                                     SystemColor::primary, editor));

    labelField_ = selectorField(QStringLiteral("Label selector"), QStringLiteral("app=ollama,tier!=cache"), editor);
    fieldField_ = selectorField(QStringLiteral("Field selector"), QStringLiteral("spec.nodeName=worker-1"), editor);
    const auto group = [&](const QString& caption, QLineEdit* field) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(2);
        stack->addWidget(new TokenLabel(caption, DesignTokens::caption(), SystemColor::secondary, editor));
        stack->addWidget(field);
        column->addLayout(stack);
    };
    group(QStringLiteral("Label selector"), labelField_);
    group(QStringLiteral("Field selector"), fieldField_);
    // Opening shows what the session has, not what was typed last time.
    labelField_->setText(QString::fromStdString(session_->labelSelector().value_or("")));
    fieldField_->setText(QString::fromStdString(session_->fieldSelector().value_or("")));

    auto* buttons = new QHBoxLayout;
    clear_ = new QPushButton(QStringLiteral("Clear"), editor);
    // The default action: drawn as the form's main button, and Return in either field applies.
    apply_ = new ProminentButton(QStringLiteral("Apply"), editor);
    clear_->setAccessibleName(QStringLiteral("Clear"));
    buttons->addWidget(clear_);
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    column->addLayout(buttons);

    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
    connect(clear_, &QPushButton::clicked, this, [this] { clearSelectors(); });
    for (QLineEdit* field : {labelField_.data(), fieldField_.data()}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { apply(); });
        connect(field, &QLineEdit::textChanged, this, [this] { updateClear(); });
    }
    updateClear();
    return editor;
}

void SelectorFilterButton::updateClear()
{
    if (!clear_ || !labelField_ || !fieldField_)
        return;
    clear_->setEnabled(SelectorSummary::canClear(labelField_->text().toStdString(), fieldField_->text().toStdString(),
                                                 summaryOf(*session_).active()));
}

void SelectorFilterButton::apply()
{
    // As typed: the session trims them, and no syntax is checked here.
    session_->applySelectors(labelField_->text().toStdString(), fieldField_->text().toStdString());
    setEditorShown(false);
}

void SelectorFilterButton::clearSelectors()
{
    labelField_->clear();
    fieldField_->clear();
    session_->applySelectors(std::string(), std::string());
    setEditorShown(false);
}

} // namespace dorvane::tables::ui
