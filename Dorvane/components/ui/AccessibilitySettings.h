// The user's reduce-motion and increased-contrast choices, which the desktop does not expose to Qt:
// the application sets them (both start off) and views that honour them follow the change signals.
#pragma once

#include <QObject>

namespace dorvane::components::ui {

class AccessibilitySettings : public QObject {
    Q_OBJECT
public:
    // The one instance of the process, created on first use on the main thread.
    static AccessibilitySettings& shared();

    bool reduceMotion() const { return reduceMotion_; }
    bool increasedContrast() const { return increasedContrast_; }
    void setReduceMotion(bool reduceMotion);
    void setIncreasedContrast(bool increasedContrast);

Q_SIGNALS:
    void reduceMotionChanged(bool reduceMotion);
    void increasedContrastChanged(bool increasedContrast);

private:
    AccessibilitySettings() = default;

    bool reduceMotion_ = false;
    bool increasedContrast_ = false;
};

} // namespace dorvane::components::ui
