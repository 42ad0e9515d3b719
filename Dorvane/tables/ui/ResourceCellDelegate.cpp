#include "Dorvane/tables/ui/ResourceCellDelegate.h"

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/tables/ui/TableRoles.h"

#include <QApplication>
#include <QPainter>

namespace dorvane::tables::ui {

void ResourceCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(TableRoles::secondary).toBool()) {
        const QColor secondary = option->palette.color(QPalette::PlaceholderText);
        option->palette.setColor(QPalette::Text, secondary);
        option->palette.setColor(QPalette::WindowText, secondary);
    }
}

void ResourceCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QVariant severity = index.data(TableRoles::severity);
    const bool deleting = index.data(TableRoles::deletion).toBool();
    if (!severity.isValid() && !deleting) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    std::string_view symbol = "trash";
    QColor color = components::ui::DesignTokens::color(components::SystemColor::purple, option.palette);
    if (severity.isValid()) {
        auto step = static_cast<components::StatusSeverity>(severity.toInt());
        symbol = components::severitySymbolName(step);
        color = components::ui::DesignTokens::color(components::severitySymbolColor(step), option.palette);
    }
    // The background and selection as any cell, then the symbol and the text after it.
    const QString text = item.text;
    item.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, option.widget);
    const int size = 14;
    const QRect area = option.rect.adjusted(6, 0, -4, 0);
    const QRect iconRect(area.left(), area.center().y() - size / 2, size, size);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(iconRect, components::ui::SymbolIcons::tintedPixmap(symbol, size, color, ratio));
    QRect textRect = area.adjusted(size + 4, 0, 0, 0);
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      item.fontMetrics.elidedText(text, Qt::ElideMiddle, textRect.width()));
    painter->restore();
}

} // namespace dorvane::tables::ui
