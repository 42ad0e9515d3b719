// The push button of a form's main action, filled with the accent colour of the palette it sits in
// (light or dark), its title in the accent's own text colour. Disabled, it looks like any disabled
// button, so that it does not invite a press.
#pragma once

#include <QPushButton>

namespace dorvane::components::ui {

class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dorvane::components::ui
