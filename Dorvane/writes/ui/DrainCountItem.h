// One count of the drain sheet: the number, tinted when above zero, and its label.
#pragma once

#include "Dorvane/components/SystemColor.h"

#include <QWidget>

namespace dorvane::components::ui {
class TokenLabel;
}

namespace dorvane::writes::ui {

class DrainCountItem : public QWidget {
    Q_OBJECT
public:
    DrainCountItem(int number, const QString& label, components::SystemColor tint, QWidget* parent = nullptr);

    void setNumber(int number);

private:
    components::ui::TokenLabel* value_;
    QString label_;
    components::SystemColor tint_;
};

} // namespace dorvane::writes::ui
