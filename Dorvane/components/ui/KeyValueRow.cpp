#include "Dorvane/components/ui/KeyValueRow.h"

#include "Dorvane/components/KeyValueRowMetrics.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/TokenLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

namespace dorvane::components::ui {
namespace {

using Metrics = KeyValueRowMetrics;

// Label keys are long dotted and slashed names without spaces ("deployment.kubernetes.io/revision");
// a zero-width space after each separator lets the key column wrap them there.
QString breakableKey(const QString& key)
{
    QString out;
    out.reserve(key.size() + key.size() / 4);
    for (QChar c : key) {
        out += c;
        if (c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            out += QChar(0x200B);
    }
    return out;
}

int wrappedHeight(const TokenLabel* label, int width)
{
    return label->heightForWidth(std::max(1, width));
}

} // namespace

KeyValueRow::KeyValueRow(const QString& key, const QString& value, bool mono, QWidget* parent)
    : QWidget(parent), fullValue_(value)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    key_ = new TokenLabel(breakableKey(key), DesignTokens::callout(), SystemColor::secondary, this);
    key_->setWordWrap(true);
    key_->setAccessibleName(key);
    value_ = new TokenLabel(value, mono ? DesignTokens::calloutMono() : DesignTokens::callout(), SystemColor::primary,
                            this);
    value_->setSelectable(true);
    // Always wrapping, so that its height for a width is known in both arrangements; side by side it
    // gets its whole line width and stays on one line.
    value_->setWordWrap(true);
    value_->setAccessibleName(value);
    // Measures the whole value while the shown one may be cut at its line limit.
    measure_ = new TokenLabel(value, value_->font(), SystemColor::primary, this);
    measure_->setSelectable(true);
    measure_->setWordWrap(true);
    measure_->hide();
    setAccessibleName(key);
    applyArrangement();
}

QString KeyValueRow::key() const
{
    return key_->accessibleName();
}

QString KeyValueRow::value() const
{
    return fullValue_;
}

void KeyValueRow::setMaximumValueLines(int lines)
{
    maximumValueLines_ = std::max(0, lines);
    applyArrangement();
    updateGeometry();
}

int KeyValueRow::valueLineWidth() const
{
    return QFontMetrics(value_->font()).horizontalAdvance(fullValue_) + 1;
}

int KeyValueRow::limitedHeight(int height) const
{
    if (maximumValueLines_ == 0)
        return height;
    return std::min(height, QFontMetrics(value_->font()).lineSpacing() * maximumValueLines_);
}

KeyValueRow::Arrangement KeyValueRow::arrange(int width) const
{
    Arrangement arrangement;
    const int valueWidth = valueLineWidth();
    if (Metrics::fitsSideBySide(width, valueWidth)) {
        arrangement.sideBySide = true;
        const int keyHeight = wrappedHeight(key_, Metrics::keyColumnWidth);
        const int valueHeight = QFontMetrics(value_->font()).height();
        // The key's first line and the value share one baseline.
        const int baselineShift = QFontMetrics(key_->font()).ascent() - QFontMetrics(value_->font()).ascent();
        const int valueTop = std::max(0, baselineShift);
        const int keyTop = std::max(0, -baselineShift);
        arrangement.key = QRect(0, keyTop, Metrics::keyColumnWidth, keyHeight);
        arrangement.value = QRect(Metrics::keyColumnWidth + Metrics::gap, valueTop, valueWidth, valueHeight);
        arrangement.height = std::max(keyTop + keyHeight, valueTop + valueHeight);
        return arrangement;
    }
    const int keyHeight = wrappedHeight(key_, width);
    const int valueHeight = limitedHeight(wrappedHeight(measure_, width));
    arrangement.key = QRect(0, 0, width, keyHeight);
    arrangement.value = QRect(0, keyHeight + Metrics::stackedSpacing, width, valueHeight);
    arrangement.height = arrangement.value.bottom() + 1;
    return arrangement;
}

QSize KeyValueRow::sizeHint() const
{
    const int width = Metrics::sideBySideWidth(valueLineWidth());
    return {width, arrange(width).height};
}

QSize KeyValueRow::minimumSizeHint() const
{
    // Layouts take the height for the real width from heightForWidth; a minimum height measured at
    // the narrowest width would only pad every row below it.
    const QSize preferred = sizeHint();
    return {std::min(Metrics::keyColumnWidth, preferred.width()), preferred.height()};
}

int KeyValueRow::heightForWidth(int width) const
{
    return arrange(width).height;
}

void KeyValueRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyArrangement();
}

bool KeyValueRow::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        applyArrangement();
    return QWidget::event(event);
}

void KeyValueRow::applyArrangement()
{
    const Arrangement arrangement = arrange(width());
    const bool changed = arrangement.sideBySide != sideBySide_;
    sideBySide_ = arrangement.sideBySide;
    key_->setAlignment(sideBySide_ ? Qt::AlignRight | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    value_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QString shown = fullValue_;
    if (!sideBySide_ && maximumValueLines_ > 0 &&
        wrappedHeight(measure_, arrangement.value.width()) > arrangement.value.height()) {
        // Cut the value after the last line that fits and end it with an ellipsis.
        QTextLayout layout(fullValue_, value_->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int end = 0;
        for (int line = 0; line < maximumValueLines_; ++line) {
            QTextLine textLine = layout.createLine();
            if (!textLine.isValid())
                break;
            textLine.setLineWidth(arrangement.value.width());
            end = textLine.textStart() + textLine.textLength();
        }
        layout.endLayout();
        const QFontMetrics metrics(value_->font());
        QString kept = fullValue_.left(end);
        while (!kept.isEmpty() &&
               metrics.horizontalAdvance(kept.section(QLatin1Char('\n'), -1) + QStringLiteral("…")) >
                   arrangement.value.width())
            kept.chop(1);
        shown = kept + QStringLiteral("…");
    }
    if (value_->text() != shown)
        value_->setText(shown);
    key_->setGeometry(arrangement.key);
    value_->setGeometry(arrangement.value);
    if (changed)
        updateGeometry();
}

} // namespace dorvane::components::ui
