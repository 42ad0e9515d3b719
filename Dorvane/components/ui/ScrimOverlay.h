// A layer over a whole window's content: the dimming scrim, a click on which (outside the content
// it hosts) asks to close, following the window's size. Subclasses say where the content sits.
#pragma once

#include <QWidget>

namespace dorvane::components::ui {

class ScrimOverlay : public QWidget {
    Q_OBJECT
public:
    /// Takes `content`, covers `parent`, and places the content at once.
    ScrimOverlay(QWidget* content, QWidget* parent);
    QWidget* content() const { return content_; }

Q_SIGNALS:
    void closeRequested();

protected:
    /// Where the content sits in the overlay's current size; run on every resize of either.
    virtual void place() = 0;
    /// Call once the subclass is complete, as `place` is virtual. With `contentSize`, a content
    /// that changes its own size is placed again too.
    void follow(bool contentSize);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* content_;
    bool following_ = false;
};

} // namespace dorvane::components::ui
