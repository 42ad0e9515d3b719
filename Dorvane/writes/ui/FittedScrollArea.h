// A frameless vertical scroll area as tall as its content, up to a limit.
#pragma once

class QScrollArea;
class QWidget;

namespace dorvane::writes::ui {

QScrollArea* fittedScrollArea(QWidget* content, int maximumHeight);

/// Fits the area's height to its content again after the content changed.
void refitScrollArea(QScrollArea* area, int maximumHeight);

} // namespace dorvane::writes::ui
