#include "Dorvane/workspaces/ui/PaneRowDelegate.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/workspaces/PaneRowSummary.h"
#include "Dorvane/workspaces/ui/PaneFonts.h"
#include "Dorvane/workspaces/ui/PaneRowsItemModel.h"

#include <QPainter>

#include <chrono>

namespace dorvane::workspaces::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;

PaneRowDelegate::PaneRowDelegate(const PaneRowsItemModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows)
{
}

void PaneRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* row = rows_.rowAt(index.row());
    if (!row)
        return;
    const QPalette& palette = option.palette;
    painter->save();
    if (rows_.activatable() && (option.state & QStyle::State_MouseOver))
        painter->fillRect(option.rect, palette.color(QPalette::Highlight).lighter(DesignTokens::isDark(palette) ? 60 : 170));
    if (row->deletionRequested)
        painter->setOpacity(0.5);

    const QFont small = scaledFont(DesignTokens::caption2(), scale_);
    const QFont name = scaledFont(DesignTokens::captionMono(), scale_);
    QRect area = option.rect.adjusted(8, 3, -8, -3);
    const int spacing = 4;

    QString age;
    if (row->created)
        age = qs(components::formatAge(*row->created, std::chrono::time_point_cast<kube::Timestamp::duration>(
                                                          std::chrono::system_clock::now())));
    // Measured as the painter draws them: its device decides the resolution of each font.
    painter->setFont(small);
    const QFontMetrics smallMetrics = painter->fontMetrics();
    if (!age.isEmpty()) {
        const int width = smallMetrics.horizontalAdvance(age);
        painter->setFont(small);
        painter->setPen(DesignTokens::color(SystemColor::tertiary, palette));
        painter->drawText(QRect(area.right() - width + 1, area.top(), width, area.height()),
                          Qt::AlignRight | Qt::AlignVCenter, age);
        area.setRight(area.right() - width - spacing);
    }
    if (allNamespaces_ && row->namespaceName) {
        const QString text = qs(*row->namespaceName);
        const int width = std::max(60, std::min(smallMetrics.horizontalAdvance(text), area.width() / 4));
        painter->setFont(small);
        painter->setPen(DesignTokens::color(SystemColor::tertiary, palette));
        painter->drawText(QRect(area.left(), area.top(), width, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(text, Qt::ElideRight, width));
        area.setLeft(area.left() + width + spacing);
    }
    painter->setFont(name);
    const QFontMetrics nameMetrics = painter->fontMetrics();
    const QString nameText = qs(row->name);
    const QString summary = qs(PaneRowSummary::summaryText(rows_.watcher()->columns(), row->cells));
    // The summary keeps its natural width up to two fifths of the row; the name takes the rest.
    const int summaryWidth =
        summary.isEmpty() ? 0 : std::min(smallMetrics.horizontalAdvance(summary) + 1, area.width() * 2 / 5);
    const int nameWidth = std::max(0, area.width() - (summary.isEmpty() ? 0 : summaryWidth + spacing));
    painter->setFont(name);
    painter->setPen(DesignTokens::color(SystemColor::primary, palette));
    painter->drawText(QRect(area.left(), area.top(), nameWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(nameText, Qt::ElideMiddle, nameWidth));
    if (!summary.isEmpty()) {
        const QRect summaryArea(area.right() - summaryWidth + 1, area.top(), summaryWidth, area.height());
        painter->setFont(small);
        painter->setPen(DesignTokens::color(SystemColor::secondary, palette));
        painter->drawText(summaryArea, Qt::AlignRight | Qt::AlignVCenter,
                          smallMetrics.elidedText(summary, Qt::ElideRight, summaryArea.width()));
    }
    painter->restore();
}

QSize PaneRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    const QFontMetrics metrics(scaledFont(DesignTokens::captionMono(), scale_));
    return {200, metrics.height() + 6};
}

} // namespace dorvane::workspaces::ui
