/*
 * A fixed-size progress bar whose range of 0 to 0 makes Qt draw it as indeterminate; it starts
 * hidden until its owner shows it.
 */
#include "Dorvane/writes/ui/BusyIndicator.h"

namespace dorvane::writes::ui {

BusyIndicator::BusyIndicator(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 0);
    setTextVisible(false);
    setFixedSize(40, 6);
    setAccessibleName(QStringLiteral("In progress"));
    hide();
}

} // namespace dorvane::writes::ui
