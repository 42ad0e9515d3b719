// A short tag on a small capsule beside other information.
#pragma once

#include <QLabel>

namespace dorvane::components::ui {

class TagPill : public QLabel {
    Q_OBJECT
public:
    explicit TagPill(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dorvane::components::ui
