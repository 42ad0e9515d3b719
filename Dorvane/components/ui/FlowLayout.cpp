/*
 * Adapts FlowArrangement, which works in doubles on abstract children, to Qt's layout interface.
 * Size queries and setGeometry all get their positions from arrange, so the height promised for a
 * width matches the placement made at that width; only minimumSize looks at the items directly.
 * Items that report themselves empty, such as hidden widgets, are skipped throughout.
 */
#include "Dorvane/components/ui/FlowLayout.h"

#include "Dorvane/components/FlowArrangement.h"

#include <QWidget>

#include <cmath>
#include <limits>

namespace dorvane::components::ui {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items. takeAt returns null once the list is empty, which ends the loop;
// deleting a widget's item leaves the widget itself alone.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

// Qt walks a layout by raising the index until it gets null, so an index out of range must be
// answered, not asserted.
QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

void FlowLayout::setSpacing(int spacing)
{
    spacing_ = spacing;
    invalidate();
}

FlowArrangement FlowLayout::arrange(double width) const
{
    std::vector<FlowChild> children;
    children.reserve(static_cast<std::size_t>(items_.size()));
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        children.push_back(FlowChild{
            [item] { return double(item->sizeHint().width()); },
            [item](double offered) {
                // An item that cannot shrink that far answers its minimum width and draws wider.
                const int width = std::max(int(std::floor(offered)), item->minimumSize().width());
                // Measured at the width the item will really get, which may be more than the width
                // offered.
                const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
                return std::pair<double, double>(width, height);
            },
        });
    }
    return FlowArrangement::arrange(children, width, spacing_);
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Rounds up so that a fractional height is not cut: 41.2 with margins of 4 above and below
    // gives 42 + 8 = 50.
    return int(std::ceil(arrange(width - margins.left() - margins.right()).height)) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    // With unlimited width nothing has to wrap, so the preferred size is that of a single line.
    const FlowArrangement one = arrange(std::numeric_limits<double>::infinity());
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(one.width)), int(std::ceil(one.height))).grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    // The widest item decides how narrow the layout can get; every item on its own line.
    QSize size;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    return size.grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const FlowArrangement arrangement = arrange(area.width());
    // Counts only the items that are not empty. arrange skips the same ones in the same order, so
    // the two loops must keep the same test or items would get each other's places.
    std::size_t index = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const FlowArrangement::Placement& place = arrangement.placements[index++];
        item->setGeometry(QRect(area.left() + int(place.x), area.top() + int(place.y), int(place.width),
                                int(place.height)));
    }
}

} // namespace dorvane::components::ui
