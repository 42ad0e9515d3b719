#include "Dorvane/components/ui/ElidedTextLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace dorvane::components::ui {

ElidedTextLabel::ElidedTextLabel(const QString& text, const QFont& font, SystemColor color, Qt::TextElideMode mode,
                                 QWidget* parent)
    : TokenLabel(text, font, color, parent), fullText_(text), mode_(mode)
{
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(text);
    setAccessibleName(text);
}

void ElidedTextLabel::setFullText(const QString& text)
{
    if (fullText_ == text)
        return;
    fullText_ = text;
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    elide();
}

// The hints speak of the whole text, not the shortened one shown, so that shortening never feeds
// back into the width the layout offers.
QSize ElidedTextLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(fullText_) + 1 + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int few = std::min(metrics.horizontalAdvance(fullText_) + 1, metrics.horizontalAdvance(QStringLiteral("abc…")));
    return {few + margins.left() + margins.right(), sizeHint().height()};
}

void ElidedTextLabel::resizeEvent(QResizeEvent* event)
{
    TokenLabel::resizeEvent(event);
    elide();
}

void ElidedTextLabel::elide()
{
    const QString shown = QFontMetrics(font()).elidedText(fullText_, mode_, contentsRect().width());
    if (shown != text())
        setText(shown);
}

} // namespace dorvane::components::ui
