#include "Dorvane/components/ui/StatusBanner.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace dorvane::components::ui {

namespace {

// The symbol follows the text beside it: as tall as a line of the body text.
int symbolSize(const QWidget* widget) { return std::max(14, widget->fontMetrics().height()); }

} // namespace

StatusBanner::StatusBanner(StatusSeverity severity, bool isInline, QWidget* content, QWidget* parent)
    : QFrame(parent), severity_(severity), inline_(isInline), layout_(new QHBoxLayout(this)), content_(content)
{
    symbol_ = new SymbolView(severitySymbolName(severity), severityTint(severity), symbolSize(this), this);
    layout_->addWidget(symbol_, 0, Qt::AlignVCenter);
    // Content that asks for the width takes it, and so does text that wraps (a label, or a column
    // holding one): held to its size hint it would wrap at a guessed width, not the banner's. A
    // wrapping label still empty, whose text comes later, reports no height for width yet. Other
    // content keeps its own width at the leading edge and the spacer takes the rest.
    const auto* label = qobject_cast<const QLabel*>(content_);
    const bool contentFills = content_ && ((content_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) ||
                                           content_->hasHeightForWidth() || (label && label->wordWrap()));
    if (content_)
        layout_->addWidget(content_, contentFills ? 1 : 0, Qt::AlignVCenter);
    layout_->addStretch(contentFills ? 0 : 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    applyForm();
}

void StatusBanner::setInline(bool isInline)
{
    if (inline_ == isInline)
        return;
    inline_ = isInline;
    applyForm();
}

void StatusBanner::setSeverity(StatusSeverity severity)
{
    severity_ = severity;
    symbol_->setSymbol(severitySymbolName(severity), severityTint(severity));
    update();
}

void StatusBanner::applyForm()
{
    const int padding = inline_ ? inlinePadding : blockPadding;
    layout_->setContentsMargins(padding, padding, padding, padding);
    layout_->setSpacing(inline_ ? inlineSpacing : blockSpacing);
    update();
}

void StatusBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = inline_ ? inlineRadius : blockRadius;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, DesignTokens::tintedBackground(DesignTokens::color(severityTint(severity_), palette())));
}

} // namespace dorvane::components::ui
