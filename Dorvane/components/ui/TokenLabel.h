// A label in one font of the scale and one named colour, which it re-reads from its parent whenever
// the palette changes (light and dark switch without rebuilding the view).
#pragma once

#include "Dorvane/components/SystemColor.h"

#include <QFont>
#include <QLabel>

namespace dorvane::components::ui {

class TokenLabel : public QLabel {
    Q_OBJECT
public:
    TokenLabel(const QString& text, const QFont& font, SystemColor color, QWidget* parent = nullptr);

    SystemColor color() const { return color_; }
    void setColor(SystemColor color);
    // Lets the user select and copy the text with the mouse or the keyboard.
    void setSelectable(bool selectable);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    SystemColor color_;
    bool applying_ = false;
};

} // namespace dorvane::components::ui
