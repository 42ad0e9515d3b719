#include "Dorvane/shell/ui/ObjectSummaryView.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dorvane::shell::ui {

namespace {

QLabel* valueLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setAccessibleName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

ObjectSummaryView::ObjectSummaryView(WindowSelection& selection, QWidget* parent)
    : QWidget(parent), selection_(selection)
{
    setAccessibleName("Inspector");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    title_ = valueLabel(this, "Selected object");
    QFont font = title_->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    layout->addWidget(title_);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->setHorizontalSpacing(16);
    kind_ = valueLabel(this, "Kind");
    namespace_ = valueLabel(this, "Namespace");
    id_ = valueLabel(this, "UID");
    id_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    form->addRow("Kind", kind_);
    form->addRow("Namespace", namespace_);
    form->addRow("UID", id_);
    layout->addLayout(form);
    layout->addStretch();
    changed_ = selection_.changed.connect([this] { refresh(); });
    refresh();
}

ObjectSummaryView::~ObjectSummaryView() = default;

void ObjectSummaryView::refresh()
{
    const auto object = selection_.selectedObject();
    if (!object)
        return; // the window hides the inspector; keep the last texts while it goes
    title_->setText(QString::fromStdString(object->name));
    const auto& kind = selection_.session().selectedKind();
    kind_->setText(kind ? QString::fromStdString(kind->kind) : QString());
    namespace_->setText(object->namespaceName ? QString::fromStdString(*object->namespaceName)
                                              : QStringLiteral("\u2014"));
    id_->setText(QString::fromStdString(object->id));
}

} // namespace dorvane::shell::ui
