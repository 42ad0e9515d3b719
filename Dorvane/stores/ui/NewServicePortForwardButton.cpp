#include "Dorvane/stores/ui/NewServicePortForwardButton.h"

namespace dorvane::ui {

NewServicePortForwardButton::NewServicePortForwardButton(std::shared_ptr<ClusterSession> session,
                                                         std::string namespaceName, std::string serviceName,
                                                         std::vector<ForwardablePort> ports, QWidget* parent)
    : NewPortForwardButton(std::move(session), TargetKind::service, std::move(namespaceName), std::move(serviceName),
                           std::move(ports), parent)
{
}

} // namespace dorvane::ui
