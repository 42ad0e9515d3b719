// One context of the Fleet window as a card: its name and colour, the last probe's result, the
// client-certificate chip and, for a failure, the recovery details. Clicking it opens the context.
#pragma once

#include "Dorvane/fleet/FleetCardContent.h"

#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace dorvane::fleet::ui {

class FleetContextCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> reprobe;
        std::function<void()> remove;
    };

    FleetContextCard(FleetCardInputs inputs, Actions actions, QWidget* parent = nullptr);

    /// Draws new inputs; nothing happens when they are unchanged.
    void setInputs(FleetCardInputs inputs);
    const FleetCardInputs& inputs() const { return inputs_; }
    /// What the card's click, context menu and accessibility actions do.
    const Actions& actions() const { return actions_; }
    /// The "Recovery details" disclosure, present only while unreachable.
    QToolButton* recoveryToggle() const { return recoveryToggle_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void rebuild();
    QWidget* buildFace(const FleetCardContent& content);

    FleetCardInputs inputs_;
    Actions actions_;
    QVBoxLayout* column_ = nullptr;
    QWidget* face_ = nullptr;
    QWidget* recovery_ = nullptr;
    QToolButton* recoveryToggle_ = nullptr;
    bool recoveryOpen_ = false;
    bool hovering_ = false;
};

} // namespace dorvane::fleet::ui
