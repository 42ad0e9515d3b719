// The small indeterminate progress shown beside a control while its write runs.
#pragma once

#include <QProgressBar>

namespace dorvane::writes::ui {

class BusyIndicator : public QProgressBar {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
};

} // namespace dorvane::writes::ui
