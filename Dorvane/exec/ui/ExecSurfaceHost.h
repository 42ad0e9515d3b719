// The place in the Exec tab where the model's kept terminal widget sits. Installing moves the
// widget in (once; it is already there on later calls); a hidden model leaves the place empty.
// One host per terminal controller: a new controller gets a new host.
#pragma once

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace dorvane::exec {
class ExecTerminalModel;
}

namespace dorvane::exec::ui {

class ExecSurfaceHost : public QWidget {
    Q_OBJECT
public:
    ExecSurfaceHost(std::shared_ptr<ExecTerminalModel> model, QWidget* parent = nullptr);
    /// The terminal widget stays with the model.
    ~ExecSurfaceHost() override;

    void install(bool visible);

private:
    void removeAll();

    std::shared_ptr<ExecTerminalModel> model_;
    QVBoxLayout* layout_;
};

} // namespace dorvane::exec::ui
