#include "Dorvane/helm/ui/HelmRowDelegate.h"

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/NameOverNamespaceCell.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/ui/HelmReleaseItems.h"

#include <QApplication>
#include <QPainter>

namespace dorvane::helm::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::SymbolIcons;

HelmRowDelegate::HelmRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void HelmRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int column = index.column();
    if (column != HelmReleaseItems::release && column != HelmReleaseItems::status) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor primary = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const QRect area = option.rect.adjusted(6, 2, -6, -2);
    painter->save();
    if (column == HelmReleaseItems::release) {
        components::ui::paintNameOverNamespace(painter, area, index.data().toString(),
                                               index.data(HelmReleaseItems::namespaceRole).toString(), primary,
                                               selected ? primary : DesignTokens::color(SystemColor::tertiary, palette));
    } else {
        const QString status = index.data(HelmReleaseItems::statusRole).toString();
        const auto severity = helmStatusSeverity(status.toStdString());
        const int size = 14;
        const QColor tint = DesignTokens::color(components::severitySymbolColor(severity), palette);
        const QPixmap symbol = SymbolIcons::tintedPixmap(components::severitySymbolName(severity), size, tint,
                                                         painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPoint(area.left(), area.center().y() - size / 2), symbol);
        painter->setFont(DesignTokens::caption());
        painter->setPen(primary);
        painter->drawText(area.adjusted(size + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, status);
    }
    painter->restore();
}

QSize HelmRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), components::ui::nameOverNamespaceRowHeight()));
    return size;
}

} // namespace dorvane::helm::ui
