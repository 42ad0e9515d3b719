// Briefly highlights the view it wraps whenever a watched value changes, so a live table cell shows
// that it was just updated: the accent at 18 % behind the content, 2 larger on every side, shown at
// once and faded out over 0.3 s (with reduce motion: held 0.3 s, then removed without a fade). The
// first value shown does not pulse.
#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>

class QVariantAnimation;

namespace dorvane::components::ui {

class ChangePulse : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal peakOpacity = 0.18;
    static constexpr int fadeMs = 300;
    static constexpr int padding = 2;

    // Takes ownership of `content`, which stands 2 inside the pulse's edges.
    explicit ChangePulse(QWidget* content, std::optional<std::int64_t> trigger = std::nullopt,
                         QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    std::optional<std::int64_t> trigger() const { return trigger_; }
    // The highlight's opacity `elapsedMs` after a pulse began; tables draw their rows' pulses with it.
    static qreal opacityAfter(qint64 elapsedMs, bool reduceMotion);

    // A different value (to or from none included) starts one pulse; the same value does nothing.
    void setTrigger(std::optional<std::int64_t> trigger);
    // The highlight's opacity now: 0 at rest.
    qreal highlightOpacity() const { return opacity_; }
    // Runs on every pulse; tests count pulses with it.
    int pulseCount() const { return pulses_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pulse();

    QWidget* content_;
    std::optional<std::int64_t> trigger_;
    QVariantAnimation* animation_;
    qreal opacity_ = 0;
    int pulses_ = 0;
};

} // namespace dorvane::components::ui
