#include "Dorvane/components/ui/ContentCard.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dorvane::components::ui {

ContentCard::ContentCard(const QString& title, QWidget* parent) : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    title_ = new TokenLabel(title, DesignTokens::headline(), SystemColor::secondary, this);
    title_->setAccessibleName(title);
    title_->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(title_);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(8);
    column->addLayout(content_);
    // Height beyond what the content needs stays below it, so the title keeps its place.
    column->addStretch(1);
    setAccessibleName(title);
}

QString ContentCard::title() const
{
    return title_->text();
}

void ContentCard::setTitle(const QString& title)
{
    title_->setText(title);
    title_->setAccessibleName(title);
    setAccessibleName(title);
}

void ContentCard::addContent(QWidget* content)
{
    content_->addWidget(content, 0, Qt::AlignLeft);
    // A view that wants the width gets it, and so does one whose text wraps: the card gives it the
    // height for the whole width, so at a narrower width its lines would be cut. Others keep their
    // natural width at the leading edge.
    if ((content->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) || content->hasHeightForWidth())
        content_->setAlignment(content, Qt::Alignment());
}

void ContentCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), DesignTokens::cardCornerRadius, DesignTokens::cardCornerRadius);
    painter.fillPath(shape, DesignTokens::subtleFill(palette()));
}

} // namespace dorvane::components::ui
