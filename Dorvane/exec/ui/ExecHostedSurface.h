// The kept terminal widget of one exec controller: a SorinexTerminalView the model holds between
// containers. Taking it out of a container only unparents it; it goes with the model's hold.
#pragma once

#include "Dorvane/exec/ExecTerminalModel.h"

#include <QPointer>

namespace sorinex {
class SorinexTerminalView;
}

namespace dorvane::exec::ui {

class ExecHostedSurface final : public ExecTerminalModel::HostedSurface {
public:
    explicit ExecHostedSurface(const std::shared_ptr<sorinex::SorinexTerminalController>& controller);
    ~ExecHostedSurface() override;

    void removeFromParent() override;
    sorinex::SorinexTerminalView* widget() const;

    /// What the window's model makes its terminal widgets with.
    static ExecTerminalModel::SurfaceFactory factory();

private:
    QPointer<sorinex::SorinexTerminalView> widget_;
};

} // namespace dorvane::exec::ui
