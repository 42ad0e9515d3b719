/*
 * Shows as much of a text as fits a number of wrapped lines, ending in an ellipsis when it is cut.
 * The full text is kept apart, because the label's own text may be the shortened one, and every
 * width is worked out afresh from it. heightForWidth and resizeEvent both use shownText, so the
 * height asked for belongs to the text displayed.
 */
#include "Dorvane/components/ui/LineLimitedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QStringList>

namespace dorvane::components::ui {

LineLimitedLabel::LineLimitedLabel(const QString& text, const QFont& font, SystemColor color, int maximumLines,
                                   QWidget* parent)
    : TokenLabel(text, font, color, parent), fullText_(text), maximumLines_(maximumLines)
{
    setWordWrap(true);
    setToolTip(text);
}

// The longest start of the text that, with an ellipsis, wraps into the lines allowed. Measured as
// the label draws it, so the lines shown are the lines counted.
QString LineLimitedLabel::shownText(int width) const
{
    if (maximumLines_ <= 0 || width <= 0)
        return fullText_;
    const QFontMetrics metrics(font());
    const auto height = [&](const QString& text) {
        return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text).height();
    };
    // Measures the limit with the same function as the text, as that many one-letter lines: a
    // maximum of 3 measures "X\nX\nX".
    const int allowed = height(QStringList(maximumLines_, QStringLiteral("X")).join(QLatin1Char('\n')));
    if (height(fullText_) <= allowed)
        return fullText_;
    const QString ellipsis(QChar(0x2026));
    // Binary search: fits is the longest length known to fit, with 0 as the starting point, and
    // tooLong is known to fail, as the full text just did. With 10 characters it tries 5, then 7
    // if 5 fits or 2 if not.
    qsizetype fits = 0;
    qsizetype tooLong = fullText_.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (height(fullText_.left(middle).trimmed() + ellipsis) <= allowed)
            fits = middle;
        else
            tooLong = middle;
    }
    return fullText_.left(fits).trimmed() + ellipsis;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const QRect bounds = QFontMetrics(font()).boundingRect(QRect(0, 0, inner, 1 << 20),
                                                            Qt::TextWordWrap | Qt::AlignLeft, shownText(inner));
    return bounds.height() + margins.top() + margins.bottom();
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event)
{
    TokenLabel::resizeEvent(event);
    const QString shown = shownText(contentsRect().width());
    // Setting the text only when it differs avoids a needless new layout on each resize.
    if (shown != text())
        setText(shown);
}

} // namespace dorvane::components::ui
