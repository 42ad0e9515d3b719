// The inspector's "Forward Port" button of a pod: it opens the start form in a popover, and is
// disabled only when the access review says the role may not open a port forward there. The
// Service's button (NewServicePortForwardButton) is the same with the Service's form.
#pragma once

#include "Dorvane/components/ui/PopoverFormButton.h"
#include "Dorvane/stores/ForwardablePort.h"

#include <memory>
#include <string>
#include <vector>

namespace dorvane {

class ClusterSession;

namespace ui {

class NewPortForwardButton : public components::ui::PopoverFormButton {
    Q_OBJECT
public:
    /// `declaredPorts` are the ports the pod declares, offered in the form's menu.
    NewPortForwardButton(std::shared_ptr<ClusterSession> session, std::string namespaceName, std::string podName,
                         std::vector<ForwardablePort> declaredPorts, QWidget* parent = nullptr);
    ~NewPortForwardButton() override;

    /// The open form; null while closed.
    QWidget* form() const { return shownForm(); }

protected:
    enum class TargetKind { pod, service };
    NewPortForwardButton(std::shared_ptr<ClusterSession> session, TargetKind kind, std::string namespaceName,
                         std::string name, std::vector<ForwardablePort> ports, QWidget* parent);

private:
    void refresh() override;
    QWidget* createForm() override;

    std::shared_ptr<ClusterSession> session_;
    TargetKind kind_;
    std::string namespaceName_;
    std::string name_;
    std::vector<ForwardablePort> ports_;
};

} // namespace ui
} // namespace dorvane
