#include "Dorvane/details/ui/DisclosureGroup.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::details::ui {

DisclosureGroup::DisclosureGroup(const QString& title, const QFont& font, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    toggle_ = new QToolButton(this);
    toggle_->setText(title);
    toggle_->setAccessibleName(title);
    toggle_->setFont(font);
    toggle_->setCheckable(true);
    toggle_->setAutoRaise(true);
    applyTitleColour();
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setArrowType(Qt::RightArrow);
    toggle_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(toggle_, 0, Qt::AlignLeft);
    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(8);
    content_->hide();
    layout->addWidget(content_);
    connect(toggle_, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
}

// A styled button draws with the colours of its style sheet, not its palette: the title takes the
// text colour of the group's palette, afresh when the appearance switches.
void DisclosureGroup::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTitleColour();
}

void DisclosureGroup::applyTitleColour()
{
    const QColor text = components::ui::DesignTokens::color(components::SystemColor::primary, palette());
    toggle_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 0; color: rgba(%1, %2, %3, %4); }")
                               .arg(text.red())
                               .arg(text.green())
                               .arg(text.blue())
                               .arg(text.alpha()));
}

void DisclosureGroup::addContent(QWidget* content) { contentLayout_->addWidget(content); }

bool DisclosureGroup::isExpanded() const { return toggle_->isChecked(); }

void DisclosureGroup::setExpanded(bool expanded)
{
    toggle_->setChecked(expanded);
    toggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (content_->isHidden() == !expanded)
        return;
    content_->setVisible(expanded);
    Q_EMIT expandedChanged(expanded);
}

} // namespace dorvane::details::ui
