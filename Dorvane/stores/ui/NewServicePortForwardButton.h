// The inspector's "Forward Port" button of a Service: the pod button's behaviour (the same
// permission, since a Service forward is dialled to a pod behind it) with the Service's form.
#pragma once

#include "Dorvane/stores/ui/NewPortForwardButton.h"

namespace dorvane::ui {

class NewServicePortForwardButton : public NewPortForwardButton {
    Q_OBJECT
public:
    /// `ports` are the Service's TCP ports, offered in the form's picker.
    NewServicePortForwardButton(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                                std::string serviceName, std::vector<ForwardablePort> ports, QWidget* parent = nullptr);
};

} // namespace dorvane::ui
