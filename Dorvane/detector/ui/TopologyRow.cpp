#include "Dorvane/detector/ui/TopologyRow.h"

#include "Dorvane/components/KindAppearance.h"
#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/SymbolIcons.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/detector/TopologyNode.h"
#include "Dorvane/detector/TopologyPaneContent.h"

#include <QApplication>
#include <QPainter>
#include <QStandardItem>
#include <QStandardItemModel>

namespace dorvane::detector::ui {

using components::StatusSeverity;
using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

namespace {

// Every part of the node a row is drawn from, each led by its length so that no two differ in
// parts and agree in the whole.
QByteArray drawnParts(const TopologyNode& node)
{
    QByteArray parts;
    const auto add = [&](const std::string& part) {
        parts.append(QByteArray::number(qsizetype(part.size()))).append(':').append(part.data(), qsizetype(part.size()));
    };
    for (const std::string* part : {&node.id, &node.name, &node.kind.group, &node.kind.resource, &node.kind.kind})
        add(*part);
    if (node.phase)
        add(*node.phase);
    else
        parts.append('-');
    parts.append(QByteArray::number(int(node.severity)));
    return parts;
}

} // namespace

TopologyRow::TopologyRow(QObject* parent) : QStyledItemDelegate(parent) {}

void TopologyRow::fill(QStandardItem& item, const TopologyNode& node)
{
    QByteArray drawn = drawnParts(node);
    if (item.data(drawnRole).toByteArray() == drawn)
        return;
    const auto appearance = components::kindAppearance(node.kind);
    const QString label = qs(TopologyPaneContent::rowAccessibilityLabel(node));
    QMap<int, QVariant> changed;
    const auto change = [&](int role, QVariant value) {
        if (item.data(role) != value)
            changed.insert(role, std::move(value));
    };
    change(Qt::DisplayRole, qs(node.name));
    change(uidRole, qs(node.id));
    change(kindRole, qs(node.kind.kind));
    change(chipRole, qs(TopologyPaneContent::chipText(node)));
    change(severityRole, int(node.severity));
    change(kindSymbolRole, qs(std::string(appearance.symbolName)));
    change(kindTintRole, int(appearance.tint));
    change(Qt::AccessibleTextRole, label);
    change(Qt::ToolTipRole, label);
    changed.insert(drawnRole, std::move(drawn));
    // One change for the row, as the outline repaints it once.
    if (item.model())
        item.model()->setItemData(item.index(), changed);
    else
        for (auto part = changed.cbegin(); part != changed.cend(); ++part)
            item.setData(part.value(), part.key());
}

QPixmap TopologyRow::glyph(const QString& symbol, const QColor& color, qreal ratio) const
{
    const QString key = symbol + "|" + color.name(QColor::HexArgb) + "|" + QString::number(ratio);
    auto found = glyphs_.find(key);
    if (found == glyphs_.end())
        found = glyphs_.insert(key, components::ui::SymbolIcons::tintedPixmap(symbol.toStdString(), symbolSize, color, ratio));
    return *found;
}

QSize TopologyRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int line = QFontMetrics(DesignTokens::calloutMedium()).height();
    size.setHeight(std::max({size.height(), line + 10, symbolSize + 10}));
    return size;
}

void TopologyRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = {};
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QRect rect = option.rect.adjusted(4, 0, -6, 0);
    painter->save();

    const auto tint = SystemColor(index.data(kindTintRole).toInt());
    const QPixmap kindGlyph = glyph(index.data(kindSymbolRole).toString(), DesignTokens::color(tint, palette), ratio);
    painter->drawPixmap(QPoint(rect.left(), rect.center().y() - symbolSize / 2 + 1), kindGlyph);
    rect.setLeft(rect.left() + symbolSize + spacing);

    // The chip at the trailing edge: the severity's symbol, then its text.
    const auto severity = StatusSeverity(index.data(severityRole).toInt());
    const QString chip = index.data(chipRole).toString();
    const QFont chipFont = DesignTokens::caption();
    const QFontMetrics chipMetrics(chipFont);
    const int chipWidth = symbolSize + 4 + chipMetrics.horizontalAdvance(chip);
    const int chipLeft = rect.right() - chipWidth;
    const QColor chipColor =
        selected ? palette.color(QPalette::HighlightedText) : DesignTokens::color(components::severitySymbolColor(severity), palette);
    painter->drawPixmap(QPoint(chipLeft, rect.center().y() - symbolSize / 2 + 1),
                        glyph(qs(std::string(components::severitySymbolName(severity))), chipColor, ratio));
    painter->setFont(chipFont);
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    painter->drawText(QRect(chipLeft + symbolSize + 4, rect.top(), chipWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, chip);
    rect.setRight(chipLeft - spacing);

    const QFont kindFont = DesignTokens::calloutMedium();
    const QString kind = index.data(kindRole).toString();
    const int kindWidth = std::min(QFontMetrics(kindFont).horizontalAdvance(kind), std::max(0, rect.width()));
    painter->setFont(kindFont);
    painter->drawText(QRect(rect.left(), rect.top(), kindWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, kind);
    rect.setLeft(rect.left() + kindWidth + spacing);

    const QFont nameFont = DesignTokens::calloutMono();
    painter->setFont(nameFont);
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : DesignTokens::color(SystemColor::secondary, palette));
    const QString name = QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                           std::max(0, rect.width()));
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->restore();
}

} // namespace dorvane::detector::ui
