// A pop-up picker whose shown choice, when too long for the box, loses its middle rather than its
// end: names such as containers differ at both ends.
#pragma once

#include <QComboBox>

namespace dorvane::components::ui {

class MiddleElidedComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    /// The current text as the box draws it at its present size.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dorvane::components::ui
