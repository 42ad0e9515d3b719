#include "Dorvane/tables/ui/ResourceCellDelegate.h"

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/tables/ui/TableRoles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace dorvane::tables::ui {

void ResourceCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The change pulse, behind the content: the accent at the pulse's opacity.
    if (const qreal pulse = index.data(TableRoles::pulse).toReal(); pulse > 0) {
        QColor tint = components::ui::DesignTokens::color(components::SystemColor::accent, option->palette);
        tint.setAlphaF(static_cast<float>(pulse));
        option->backgroundBrush = tint;
    }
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
    const QRect iconRect = symbolRect(option.rect);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(iconRect, components::ui::SymbolIcons::tintedPixmap(symbol, iconRect.width(), color, ratio));
    QRect textRect = option.rect.adjusted(0, 0, -4, 0);
    textRect.setLeft(iconRect.right() + 1 + 4);
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      item.fontMetrics.elidedText(text, Qt::ElideMiddle, textRect.width()));
    painter->restore();
}

bool ResourceCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.data(TableRoles::deletion).toBool() &&
        !index.data(TableRoles::severity).isValid() && symbolRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QString::fromUtf8(deletionRequestedText), view->viewport(),
                           symbolRect(option.rect));
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QRect ResourceCellDelegate::symbolRect(const QRect& cell)
{
    const int size = 14;
    return {cell.left() + 6, cell.center().y() - size / 2, size, size};
}

} // namespace dorvane::tables::ui
