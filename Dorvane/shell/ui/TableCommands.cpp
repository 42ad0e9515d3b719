/*
 * Wraps a table's filter, selector editor and column switches in callbacks that check a shared
 * QPointer on each call, since the table may be destroyed before the payloads.
 */
#include "Dorvane/shell/ui/TableCommands.h"

#include "Dorvane/tables/ui/TableViewFrame.h"

#include <QPointer>

namespace dorvane::shell::ui {

void addTableCommands(tables::ui::TableViewFrame& table, FocusedPayloads& payloads)
{
    using Frame = tables::ui::TableViewFrame;
    QPointer<Frame> frame = &table;
    if (!payloads.focusFilter)
        payloads.focusFilter = FocusFilterAction{"Filter", [frame] {
                                                     if (frame)
                                                         frame->focusFilter();
                                                 }};
    // Unlike the filter, this replaces an action already in the payloads.
    payloads.showSelectors = FocusedAction{[frame] {
        if (frame)
            frame->showSelectorEditor();
    }};
    // Whether the table offers the columns is asked once, here, while the binding reads their
    // state at each call. Without the offer, wideColumns keeps what the caller passed in.
    if (table.offersWideColumns())
        payloads.wideColumns = BoolBinding{[frame] { return frame && frame->wideColumns(); },
                                           [frame](bool on) {
                                               if (frame)
                                                   frame->setWideColumns(on);
                                           }};
    if (table.offersMetricsColumns())
        payloads.metricsColumns = BoolBinding{[frame] { return frame && frame->metricsColumns(); },
                                              [frame](bool on) {
                                                  if (frame)
                                                      frame->setMetricsColumns(on);
                                              }};
}

} // namespace dorvane::shell::ui
