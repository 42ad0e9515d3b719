/*
 * Sizes section 0 of a table's horizontal header from the space left in the viewport. Viewport
 * resizes, size changes of other sections and a new wanted width all lead to fill, which
 * recomputes the width from scratch.
 */
#include "Dorvane/tables/ui/FirstColumnFill.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace dorvane::tables::ui {

FirstColumnFill::FirstColumnFill(QTableView* table) : QObject(table), table_(table), viewport_(table->viewport())
{
    table_->horizontalHeader()->setStretchLastSection(false);
    viewport_->installEventFilter(this);
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section != 0)
            fill();
    });
}

void FirstColumnFill::setWanted(int width)
{
    wanted_ = width;
    fill();
}

void FirstColumnFill::fill()
{
    QHeaderView* header = table_->horizontalHeader();
    if (filling_ || header->count() == 0)
        return;
    int others = 0;
    for (int section = 1; section < header->count(); ++section)
        others += header->isSectionHidden(section) ? 0 : header->sectionSize(section);
    // Resizing can bring or remove a scroll bar and so resize the viewport; the flag stops fill
    // from re-entering. With 200 wanted and others totalling 240, a viewport of 800 gives 560, one
    // of 400 gives 200.
    filling_ = true;
    header->resizeSection(0, std::max(wanted_, viewport_->width() - others));
    filling_ = false;
}

bool FirstColumnFill::eventFilter(QObject* watched, QEvent* event)
{
    // The table may be on its way out when its viewport hears of it: nothing of it is called then.
    if (event->type() == QEvent::Resize && watched == viewport_)
        fill();
    return QObject::eventFilter(watched, event);
}

} // namespace dorvane::tables::ui
