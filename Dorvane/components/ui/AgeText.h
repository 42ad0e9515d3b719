// The compact age of a moment ("45s", "2h3m"). Against a fixed reference it shows one text; without
// one it follows the clock, recomputed every 5 s from the moment it was built (never more often).
#pragma once

#include "Dorvane/components/ui/TokenLabel.h"
#include "Platform/kube/Iso8601.h"

#include <functional>
#include <optional>

class QTimer;

namespace dorvane::components::ui {

class AgeText : public TokenLabel {
    Q_OBJECT
public:
    using Clock = std::function<kube::Timestamp()>;
    static constexpr int refreshIntervalMs = 5000;

    // `clock` is a test seam; empty means the system clock. Font and colour default to the caption
    // style in secondary; embedders set their own.
    AgeText(kube::Timestamp since, std::optional<kube::Timestamp> now = std::nullopt, Clock clock = {},
            QWidget* parent = nullptr);

    kube::Timestamp since() const { return since_; }
    void setMoment(kube::Timestamp since, std::optional<kube::Timestamp> now = std::nullopt);
    // Recomputes the text against the reference moment or the clock; the timer calls it.
    void refresh();
    // The timer that drives the refresh; null while a fixed reference is shown.
    const QTimer* refreshTimer() const { return timer_; }

private:
    kube::Timestamp since_;
    std::optional<kube::Timestamp> now_;
    Clock clock_;
    QTimer* timer_ = nullptr;
};

} // namespace dorvane::components::ui
