// The strip under the log lines: the connection state, what was lost or evicted, the fixed bounds,
// each container's state and losses, and the reload and jump-to-latest actions.
#pragma once

#include "Dorvane/logs/LogReadingStatus.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace dorvane::logs::ui {

class LogStatusStrip : public QFrame {
    Q_OBJECT
public:
    LogStatusStrip(std::function<void()> reload, std::function<void()> jumpToLatest, QWidget* parent = nullptr);

    void setStatus(const LogReadingStatus& status);
    const LogReadingStatus& status() const { return status_; }

private:
    QWidget* makeWarningLabel(const QString& text, QWidget* parent);

    std::function<void()> reload_;
    std::function<void()> jumpToLatest_;
    LogReadingStatus status_;
    QLabel* mainText_;
    QPushButton* statusReload_;
    QToolButton* detailsToggle_;
    QWidget* details_;
    QVBoxLayout* detailRows_;
    QWidget* omission_;
    QLabel* omissionText_;
    QWidget* failure_;
    QWidget* followRow_;
    QLabel* unreadText_;
    QPushButton* jump_;
    QLabel* pausedText_;
};

} // namespace dorvane::logs::ui
