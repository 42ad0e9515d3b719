#include "Dorvane/writes/ui/FittedScrollArea.h"

#include <QScrollArea>

#include <algorithm>

namespace dorvane::writes::ui {

QScrollArea* fittedScrollArea(QWidget* content, int maximumHeight)
{
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    refitScrollArea(scroll, maximumHeight);
    return scroll;
}

void refitScrollArea(QScrollArea* area, int maximumHeight)
{
    QWidget* content = area->widget();
    content->adjustSize();
    area->setFixedHeight(std::min(maximumHeight, content->sizeHint().height()));
}

} // namespace dorvane::writes::ui
