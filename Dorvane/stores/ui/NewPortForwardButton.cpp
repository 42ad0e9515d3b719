#include "Dorvane/stores/ui/NewPortForwardButton.h"

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/stores/PortForwardStartModel.h"
#include "Dorvane/stores/ui/NewPortForwardForm.h"
#include "Dorvane/stores/ui/NewServicePortForwardForm.h"

namespace dorvane::ui {

NewPortForwardButton::NewPortForwardButton(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                                           std::string podName, std::vector<ForwardablePort> declaredPorts,
                                           QWidget* parent)
    : NewPortForwardButton(std::move(session), TargetKind::pod, std::move(namespaceName), std::move(podName),
                           std::move(declaredPorts), parent)
{
}

NewPortForwardButton::NewPortForwardButton(std::shared_ptr<ClusterSession> session, TargetKind kind,
                                           std::string namespaceName, std::string name,
                                           std::vector<ForwardablePort> ports, QWidget* parent)
    : PopoverFormButton(session->access().changed, "rectangle.connected.to.line.below", QStringLiteral("Forward Port"),
                        parent),
      session_(std::move(session)), kind_(kind), namespaceName_(std::move(namespaceName)), name_(std::move(name)), ports_(std::move(ports))
{
    followAccess();
}

NewPortForwardButton::~NewPortForwardButton() = default;

void NewPortForwardButton::refresh()
{
    const auto permission = PortForwardStartModel::permission(session_->access(), namespaceName_);
    setEnabled(permission != false);
    setToolTip(QString::fromStdString(
        PortForwardStartModel::buttonHelpText(permission, namespaceName_, kind_ == TargetKind::service)));
}

// A new form on every opening: empty fields, no error.
QWidget* NewPortForwardButton::createForm()
{
    NewPortForwardForm* form = kind_ == TargetKind::pod
                                   ? new NewPortForwardForm(session_, namespaceName_, name_, ports_)
                                   : new NewServicePortForwardForm(session_, namespaceName_, name_, ports_);
    connect(form, &NewPortForwardForm::closeRequested, this, [this] { setFormShown(false); });
    return form;
}

} // namespace dorvane::ui
