// One terminating object in the detector's list: the kind's symbol, kind and name, the namespace,
// the owner and finalizer chips and the live deletion age; spoken as one element.
#pragma once

#include "Dorvane/detector/StuckObject.h"

#include <QWidget>

namespace dorvane::detector::ui {

class StuckDeleteRow : public QWidget {
    Q_OBJECT
public:
    explicit StuckDeleteRow(const StuckObject& object, QWidget* parent = nullptr);
};

} // namespace dorvane::detector::ui
