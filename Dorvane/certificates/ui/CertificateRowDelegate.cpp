#include "Dorvane/certificates/ui/CertificateRowDelegate.h"

#include "Dorvane/certificates/ui/CertificateItems.h"
#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/NameOverNamespaceCell.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/Utf8Text.h"

#include <QApplication>
#include <QPainter>

namespace dorvane::certificates::ui {

using components::StatusSeverity;
using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::SymbolIcons;

namespace {

constexpr int symbolSize = 13;

// The width drawChip takes for `text`.
int chipWidth(const QString& text) { return symbolSize + 3 + QFontMetrics(DesignTokens::caption()).horizontalAdvance(text); }

// A severity's symbol and the text beside it; returns the width drawn.
int drawChip(QPainter* painter, QPoint at, int height, const QString& text, StatusSeverity severity, const QColor& textColor,
             const QPalette& palette)
{
    const QColor tint = DesignTokens::color(components::severitySymbolColor(severity), palette);
    const QPixmap symbol = SymbolIcons::tintedPixmap(components::severitySymbolName(severity), symbolSize, tint,
                                                     painter->device()->devicePixelRatioF());
    painter->drawPixmap(QPoint(at.x(), at.y() + (height - symbolSize) / 2), symbol);
    painter->setFont(DesignTokens::caption());
    painter->setPen(textColor);
    const int textWidth = QFontMetrics(DesignTokens::caption()).horizontalAdvance(text);
    painter->drawText(QRect(at.x() + symbolSize + 3, at.y(), textWidth + 2, height), Qt::AlignLeft | Qt::AlignVCenter, text);
    return symbolSize + 3 + textWidth;
}

} // namespace

CertificateRowDelegate::CertificateRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CertificateRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor primary = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const QColor secondary = selected ? primary : DesignTokens::color(SystemColor::secondary, palette);
    const QColor tertiary = selected ? primary : DesignTokens::color(SystemColor::tertiary, palette);
    const QRect area = option.rect.adjusted(6, 2, -6, -2);
    const QString text = index.data().toString();
    painter->save();
    switch (index.column()) {
    case CertificateItems::status:
        drawChip(painter, area.topLeft(), area.height(), text,
                 StatusSeverity(index.data(CertificateItems::severityRole).toInt()), primary, palette);
        break;
    case CertificateItems::certificate: {
        // In the text's own colour: the thin kind glyphs fade to nothing in a lighter tint on dark rows.
        const QPixmap symbol = SymbolIcons::tintedPixmap(index.data(CertificateItems::symbolRole).toString().toStdString(),
                                                         symbolSize, primary, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPoint(area.left(), area.center().y() - symbolSize / 2), symbol);
        const QRect textArea = area.adjusted(symbolSize + 4, 0, 0, 0);
        components::ui::paintNameOverNamespace(painter, textArea, text,
                                               index.data(CertificateItems::namespaceRole).toString(), primary, tertiary);
        break;
    }
    case CertificateItems::source:
        painter->setFont(DesignTokens::caption());
        painter->setPen(secondary);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(DesignTokens::caption()).elidedText(text, Qt::ElideRight, area.width()));
        break;
    case CertificateItems::issuer:
        painter->setFont(DesignTokens::captionMono());
        painter->setPen(secondary);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(DesignTokens::captionMono()).elidedText(text, Qt::ElideMiddle, area.width()));
        break;
    case CertificateItems::expires:
        painter->setFont(DesignTokens::captionMono());
        painter->setPen(primary);
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, text);
        break;
    case CertificateItems::findings: {
        const auto* items = static_cast<const CertificateItems*>(index.model());
        // Whole chips only: those that do not fit are counted as "+N" rather than cut off.
        const auto& chips = items->chipsOf(index.row());
        const int countWidth = QFontMetrics(DesignTokens::caption()).horizontalAdvance(QStringLiteral("+9"));
        const int end = area.left() + area.width();
        int x = area.left();
        std::size_t shown = 0;
        for (; shown < chips.size(); ++shown) {
            const QString chipText = components::ui::qs(chips[shown].text);
            const int room = end - x - (shown + 1 < chips.size() ? countWidth + 8 : 0);
            if (chipWidth(chipText) > room)
                break;
            x += drawChip(painter, QPoint(x, area.top()), area.height(), chipText, chips[shown].severity, primary, palette) + 8;
        }
        if (shown < chips.size()) {
            painter->setFont(DesignTokens::caption());
            painter->setPen(secondary);
            painter->drawText(QRect(x, area.top(), end - x, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              QStringLiteral("+") + QString::number(chips.size() - shown));
        }
        break;
    }
    default: break;
    }
    painter->restore();
}

QSize CertificateRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), components::ui::nameOverNamespaceRowHeight()));
    return size;
}

} // namespace dorvane::certificates::ui
