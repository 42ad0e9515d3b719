// One forward in the port-forward panel: where it listens, what it reaches, its state, its last
// error and the buttons that act on it through the centre.
#pragma once

#include "Dorvane/stores/PortForwardCenter.h"

#include <QWidget>

class QToolButton;
class QPushButton;

namespace dorvane::ui {

class ForwardRow : public QWidget {
    Q_OBJECT
public:
    ForwardRow(PortForwardCenter& center, const PortForwardCenter::Forward& forward, QWidget* parent = nullptr);

    QToolButton* restartButton() const { return restart_; }
    QToolButton* autoReconnectToggle() const { return autoReconnect_; }
    QToolButton* openButton() const { return open_; }
    QToolButton* copyButton() const { return copy_; }
    QToolButton* stopButton() const { return stop_; }
    QPushButton* dismissButton() const { return dismiss_; }

private:
    QToolButton* restart_ = nullptr;
    QToolButton* autoReconnect_ = nullptr;
    QToolButton* open_ = nullptr;
    QToolButton* copy_ = nullptr;
    QToolButton* stop_ = nullptr;
    QPushButton* dismiss_ = nullptr;
};

} // namespace dorvane::ui
