// The borderless copy symbol beside a shown kubectl command: puts the command on the clipboard.
#pragma once

#include "Dorvane/components/ui/SymbolButton.h"

namespace dorvane::writes::ui {

class CopyCommandButton : public components::ui::SymbolButton {
    Q_OBJECT
public:
    CopyCommandButton(const QString& help, QWidget* parent = nullptr);

    void setCommand(const QString& command) { command_ = command; }
    const QString& command() const { return command_; }

private:
    QString command_;
};

} // namespace dorvane::writes::ui
