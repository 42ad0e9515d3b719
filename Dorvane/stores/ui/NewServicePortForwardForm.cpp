#include "Dorvane/stores/ui/NewServicePortForwardForm.h"

namespace dorvane::ui {

NewServicePortForwardForm::NewServicePortForwardForm(std::shared_ptr<ClusterSession> session,
                                                     std::string namespaceName, std::string serviceName,
                                                     std::vector<ForwardablePort> ports, QWidget* parent)
    : NewPortForwardForm(std::move(session), Kind::service, std::move(namespaceName), std::move(serviceName),
                         std::move(ports), parent)
{
}

} // namespace dorvane::ui
