// The small form that starts a port forward of a pod: the remote port (typed, or picked from what the
// pod declares) and an optional local port. The Service's form (NewServicePortForwardForm) shares
// it, with a picker of the Service's ports in place of the remote port.
#pragma once

#include "Dorvane/stores/ForwardablePort.h"

#include <boost/signals2/connection.hpp>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace dorvane {

class ClusterSession;
class PortForwardStartModel;

namespace components::ui {
class StatusBanner;
class TokenLabel;
}

namespace ui {

class NewPortForwardForm : public QWidget {
    Q_OBJECT
public:
    NewPortForwardForm(std::shared_ptr<ClusterSession> session, std::string namespaceName, std::string podName,
                       std::vector<ForwardablePort> declaredPorts, QWidget* parent = nullptr);
    ~NewPortForwardForm() override;

    static constexpr int formWidth = 320;

    // The parts, for tests and assistive technology; the remote field and port menu exist only in a
    // pod's form (and the menu only when the pod declares ports), the picker only in a Service's.
    QLineEdit* remotePortField() const { return remote_; }
    QToolButton* declaredPortsButton() const { return menuButton_; }
    QMenu* declaredPortsMenu() const { return menu_; }
    QComboBox* servicePortPicker() const { return picker_; }
    QLineEdit* localPortField() const { return local_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* cancelButton() const { return cancel_; }
    /// The error shown, empty when none.
    QString errorText() const;

Q_SIGNALS:
    /// Cancel, or a start that succeeded.
    void closeRequested();

protected:
    enum class Kind { pod, service };
    NewPortForwardForm(std::shared_ptr<ClusterSession> session, Kind kind, std::string namespaceName, std::string name,
                       std::vector<ForwardablePort> ports, QWidget* parent);

private:
    void buildPodRow(QVBoxLayout* column);
    void buildServiceRow(QVBoxLayout* column);
    void start();
    void refresh();

    Kind kind_;
    std::string namespaceName_;
    std::string name_;
    std::vector<ForwardablePort> ports_;
    std::unique_ptr<PortForwardStartModel> model_;
    QLineEdit* remote_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QComboBox* picker_ = nullptr;
    QLineEdit* local_ = nullptr;
    components::ui::TokenLabel* errorText_ = nullptr;
    components::ui::StatusBanner* errorBanner_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* start_ = nullptr;
    boost::signals2::scoped_connection changed_;
    boost::signals2::scoped_connection started_;
};

} // namespace ui
} // namespace dorvane
