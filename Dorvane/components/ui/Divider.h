// A one-pixel line between the rows of a list, in the quiet separator colour of the palette.
#pragma once

#include <QWidget>

namespace dorvane::components::ui {

class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dorvane::components::ui
