// The row above the Exec tab's terminal: the container picker, a chip naming the shell's phase and
// the one button that ends the shell (Ctrl+Shift+D) or starts it again (Ctrl+Shift+R). It keeps no
// state: it shows what it is given and hands the user's choices to its callbacks.
#pragma once

#include "Dorvane/exec/ExecTerminalModel.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QBoxLayout;
class QPushButton;

namespace dorvane::components::ui {
class MiddleElidedComboBox;
class StatusChip;
}

namespace dorvane::exec::ui {

class ExecTerminalControls : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const std::string&)> chooseContainer;
        std::function<void()> disconnect;
        std::function<void()> reconnect;
    };

    ExecTerminalControls(Actions actions, QWidget* parent = nullptr);

    void setContainers(const std::vector<std::string>& containers, const std::string& selected);
    void setPhase(const ExecTerminalModel::Phase& phase);

    components::ui::MiddleElidedComboBox* picker() const { return picker_; }
    QPushButton* actionButton() const { return button_; }
    components::ui::StatusChip* chip() const { return chip_; }
    /// True while the picker sits above the chip and the button.
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);

    Actions actions_;
    QBoxLayout* layout_;
    components::ui::MiddleElidedComboBox* picker_;
    components::ui::StatusChip* chip_;
    QPushButton* button_;
    bool updating_ = false;
    bool disconnectShown_ = false;
};

} // namespace dorvane::exec::ui
