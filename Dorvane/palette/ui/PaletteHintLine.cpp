#include "Dorvane/palette/ui/PaletteHintLine.h"

#include "Dorvane/components/ui/DesignTokens.h"

#include <QPainter>

namespace dorvane::palette::ui {

using components::SystemColor;
using components::ui::DesignTokens;

namespace {

const QStringList& hints()
{
    static const QStringList texts{QStringLiteral("\u2191\u2193 navigate"), QStringLiteral("\u23ce open"),
                                   QStringLiteral("esc close")};
    return texts;
}

const QString examples = QStringLiteral("try: deploy \u00b7 ns monitoring \u00b7 ws demo");
constexpr int spacing = 12;

} // namespace

PaletteHintLine::PaletteHintLine(bool withExamples, QWidget* parent) : QWidget(parent), withExamples_(withExamples)
{
    setAccessibleName("Arrow keys navigate, Return opens, Escape closes");
    setFont(DesignTokens::caption2());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PaletteHintLine::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 0;
    for (const auto& text : hints())
        width += metrics.horizontalAdvance(text) + spacing;
    if (withExamples_)
        width += metrics.horizontalAdvance(examples);
    return {width, metrics.height()};
}

void PaletteHintLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(DesignTokens::color(withExamples_ ? SystemColor::tertiary : SystemColor::secondary, palette()));
    const QFontMetrics metrics(font());
    int x = 0;
    for (const auto& text : hints()) {
        painter.drawText(QRect(x, 0, metrics.horizontalAdvance(text) + 1, height()), Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text) + spacing;
    }
    if (withExamples_)
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, examples);
}

} // namespace dorvane::palette::ui
