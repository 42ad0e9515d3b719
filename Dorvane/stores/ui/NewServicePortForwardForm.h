// The form that starts a port forward of a Service: one of its TCP ports, picked from a list, and an
// optional local port; the pod form's frame, checks and start.
#pragma once

#include "Dorvane/stores/ui/NewPortForwardForm.h"

namespace dorvane::ui {

class NewServicePortForwardForm : public NewPortForwardForm {
    Q_OBJECT
public:
    NewServicePortForwardForm(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                              std::string serviceName, std::vector<ForwardablePort> ports, QWidget* parent = nullptr);
};

} // namespace dorvane::ui
