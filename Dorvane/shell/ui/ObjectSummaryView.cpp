#include "Dorvane/shell/ui/ObjectSummaryView.h"

#include "Dorvane/components/ui/ContentCard.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/KeyValueRow.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QVBoxLayout>

namespace dorvane::shell::ui {

namespace {

using components::SystemColor;
using components::ui::DesignTokens;

QString qs(const std::string& text) { return QString::fromStdString(text); }

} // namespace

ObjectSummaryView::ObjectSummaryView(WindowSelection& selection, QWidget* parent)
    : QWidget(parent), selection_(selection)
{
    setAccessibleName("Inspector");
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    title_ = new components::ui::TokenLabel(QString(), DesignTokens::title3Semibold(), SystemColor::primary, this);
    title_->setAccessibleName("Selected object");
    title_->setWordWrap(true);
    title_->setSelectable(true);
    layout->addWidget(title_);
    card_ = new components::ui::ContentCard("Identity", this);
    card_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(card_);
    layout->addStretch();
    changed_ = selection_.changed.connect([this] { refresh(); });
    refresh();
}

ObjectSummaryView::~ObjectSummaryView() = default;

QString ObjectSummaryView::title() const { return title_->text(); }

QString ObjectSummaryView::value(const QString& key) const
{
    for (auto* row : rows_) {
        if (row->key() == key)
            return row->value();
    }
    return {};
}

void ObjectSummaryView::refresh()
{
    const auto object = selection_.selectedObject();
    if (!object)
        return; // the window hides the inspector; keep the last texts while it goes
    title_->setText(qs(object->name));
    const auto& kind = selection_.session().selectedKind();
    const std::vector<std::pair<QString, QString>> values{
        {"Kind", kind ? qs(kind->kind) : QString()},
        {"Namespace", object->namespaceName ? qs(*object->namespaceName) : QStringLiteral("\u2014")},
        {"UID", qs(object->id)},
    };
    for (auto* row : rows_)
        delete row;
    rows_.clear();
    for (const auto& [key, value] : values) {
        auto* row = new components::ui::KeyValueRow(key, value, key == "UID", card_);
        row->setAccessibleName(key);
        card_->addContent(row);
        rows_.push_back(row);
    }
}

} // namespace dorvane::shell::ui
