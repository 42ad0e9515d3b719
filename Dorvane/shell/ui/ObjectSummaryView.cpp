#include "Dorvane/shell/ui/ObjectSummaryView.h"

#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

namespace {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;

QString qs(const std::string& text) { return QString::fromStdString(text); }

} // namespace

ObjectSummaryView::ObjectSummaryView(WindowSelection& selection, QWidget* parent)
    : QWidget(parent), selection_(selection)
{
    setAccessibleName("Inspector");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    title_ = new TokenLabel(QString(), DesignTokens::title3Semibold(), SystemColor::primary, this);
    title_->setAccessibleName("Selected object");
    title_->setWordWrap(true);
    title_->setSelectable(true);
    layout->addWidget(title_);
    card_ = new components::ui::ContentCard("Identity", this);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(6);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const char* key : {"Kind", "Namespace", "UID"}) {
        auto* keyLabel = new TokenLabel(key, DesignTokens::callout(), SystemColor::secondary, card_);
        const bool mono = std::string_view(key) == "UID";
        auto* value = new TokenLabel(QString(), mono ? DesignTokens::calloutMono() : DesignTokens::callout(),
                                     SystemColor::primary, card_);
        value->setAccessibleName(key);
        value->setSelectable(true);
        value->setWordWrap(true);
        form->addRow(keyLabel, value);
        values_.emplace_back(key, value);
    }
    card_->contentLayout()->addLayout(form);
    layout->addWidget(card_, 0, Qt::AlignTop);
    layout->addStretch();
    changed_ = selection_.changed.connect([this] { refresh(); });
    refresh();
}

ObjectSummaryView::~ObjectSummaryView() = default;

QString ObjectSummaryView::title() const { return title_->text(); }

QLabel* ObjectSummaryView::valueLabel(const QString& key) const
{
    for (const auto& [name, label] : values_) {
        if (name == key)
            return label;
    }
    return nullptr;
}

QString ObjectSummaryView::value(const QString& key) const
{
    const auto* label = valueLabel(key);
    return label ? label->text() : QString();
}

void ObjectSummaryView::refresh()
{
    const auto object = selection_.selectedObject();
    if (!object)
        return; // the window hides the inspector; keep the last texts while it goes
    title_->setText(qs(object->name));
    const auto& kind = selection_.session().selectedKind();
    valueLabel("Kind")->setText(kind ? qs(kind->kind) : QString());
    valueLabel("Namespace")->setText(object->namespaceName ? qs(*object->namespaceName) : QStringLiteral("\u2014"));
    valueLabel("UID")->setText(qs(object->id));
}

} // namespace dorvane::shell::ui
