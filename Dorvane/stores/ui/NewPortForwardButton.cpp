#include "Dorvane/stores/ui/NewPortForwardButton.h"

#include "Dorvane/components/ui/Popover.h"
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
    : SymbolButton("rectangle.connected.to.line.below", components::SystemColor::primary, 16, parent),
      session_(std::move(session)), kind_(kind), namespaceName_(std::move(namespaceName)),
      name_(std::move(name)), ports_(std::move(ports)), popover_(new components::ui::Popover(this))
{
    setText(QStringLiteral("Forward Port"));
    setAccessibleName(QStringLiteral("Forward Port"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, [this] { setFormShown(!formShown_); });
    connect(popover_, &components::ui::Popover::dismissed, this, [this] { setFormShown(false); });
    // The review may arrive after the button is shown.
    accessChanged_ = session_->access().changed.connect([this] { refresh(); });
    refresh();
}

NewPortForwardButton::~NewPortForwardButton() = default;

void NewPortForwardButton::refresh()
{
    const auto permission = PortForwardStartModel::permission(session_->access(), namespaceName_);
    setEnabled(permission != false);
    setToolTip(QString::fromStdString(
        PortForwardStartModel::buttonHelpText(permission, namespaceName_, kind_ == TargetKind::service)));
}

QWidget* NewPortForwardButton::form() const { return formShown_ ? popover_->content() : nullptr; }

void NewPortForwardButton::setFormShown(bool shown)
{
    if (formShown_ == shown)
        return;
    formShown_ = shown;
    if (shown) {
        // A new form on every opening: empty fields, no error.
        NewPortForwardForm* form = kind_ == TargetKind::pod
                                       ? new NewPortForwardForm(session_, namespaceName_, name_, ports_)
                                       : new NewServicePortForwardForm(session_, namespaceName_, name_, ports_);
        connect(form, &NewPortForwardForm::closeRequested, this, [this] { setFormShown(false); });
        popover_->setContent(form);
        popover_->open();
    } else {
        if (popover_->isVisible())
            popover_->hide();
        popover_->setContent(nullptr);
    }
    Q_EMIT formShownChanged(shown);
}

} // namespace dorvane::ui
