#include "Dorvane/palette/ui/PaletteRowDelegate.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/palette/ui/PaletteResultListModel.h"

#include <QPainter>
#include <QPainterPath>

namespace dorvane::palette::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using Role = PaletteResultListModel::Role;

namespace {

constexpr int rowInset = 4;    // the fill's inset from the list's edges
constexpr int contentInset = 12; // the row's content inside the fill
constexpr int symbolWidth = 18;

int headingTop(const QModelIndex& index) { return index.data(Role::FirstHeadingRole).toBool() ? 8 : 12; }

} // namespace

QSize PaletteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(Role::HeadingRole).toBool())
        return {option.rect.width(), headingTop(index) + QFontMetrics(DesignTokens::captionSemibold()).height() + 2};
    const int text = QFontMetrics(DesignTokens::calloutMedium()).height() + 1 +
                     QFontMetrics(DesignTokens::captionMono()).height();
    return {option.rect.width(), 4 + std::max(text, symbolWidth) + 4 + 1};
}

void PaletteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = option.rect;
    const QPalette& palette = option.palette;
    if (index.data(Role::HeadingRole).toBool()) {
        painter->setFont(DesignTokens::captionSemibold());
        painter->setPen(DesignTokens::color(SystemColor::tertiary, palette));
        painter->drawText(area.adjusted(16, headingTop(index), -16, -2), Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    const bool highlighted = index.data(Role::HighlightedRole).toBool();
    const QRect fill = area.adjusted(rowInset, 0, -rowInset, -1);
    if (highlighted) {
        QPainterPath shape;
        shape.addRoundedRect(fill, 6, 6);
        QColor selection = palette.color(QPalette::Highlight);
        selection.setAlpha(DesignTokens::isDark(palette) ? 110 : 60);
        painter->fillPath(shape, selection);
    }
    const QRect content = fill.adjusted(contentInset, 4, -contentInset, -4);
    const auto tint = static_cast<SystemColor>(index.data(Role::TintRole).toInt());
    const QPixmap symbol = components::ui::SymbolIcons::tintedPixmap(
        index.data(Role::SymbolRole).toString().toStdString(), 16, DesignTokens::color(tint, palette),
        painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    painter->drawPixmap(content.left() + 1, content.center().y() - 8, symbol);
    const int textLeft = content.left() + symbolWidth + 8;
    const QFont title = DesignTokens::calloutMedium();
    const QFont subtitle = DesignTokens::captionMono();
    const int titleHeight = QFontMetrics(title).height();
    const int textWidth = content.right() - textLeft;
    painter->setFont(title);
    painter->setPen(DesignTokens::color(SystemColor::primary, palette));
    painter->drawText(QRect(textLeft, content.top(), textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(subtitle);
    painter->setPen(DesignTokens::color(SystemColor::secondary, palette));
    painter->drawText(QRect(textLeft, content.top() + titleHeight + 1, textWidth, QFontMetrics(subtitle).height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(subtitle).elidedText(index.data(Role::SubtitleRole).toString(), Qt::ElideRight,
                                                        textWidth));
    painter->restore();
}

} // namespace dorvane::palette::ui
