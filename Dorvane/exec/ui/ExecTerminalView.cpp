#include "Dorvane/exec/ui/ExecTerminalView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/Divider.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/exec/ExecPhaseDisplay.h"
#include "Dorvane/exec/ui/ExecSurfaceHost.h"
#include "Dorvane/exec/ui/ExecTerminalControls.h"
#include "Dorvane/session/ClusterSession.h"

#include <QHideEvent>
#include <QLabel>
#include <QMetaObject>
#include <QShowEvent>
#include <QVBoxLayout>

namespace dorvane::exec::ui {

using components::ui::DesignTokens;

ExecTerminalView::ExecTerminalView(ClusterSession& session, kube::Pod pod, std::optional<std::string> selectionNamespace,
                                   std::shared_ptr<ExecTerminalModel> model, watch::DetailIdentity identity,
                                   SelectedDetailExecOwner* owner, QWidget* parent)
    : QWidget(parent), session_(session), pod_(std::move(pod)), selectionNamespace_(std::move(selectionNamespace)),
      target_(ExecPodTarget::of(pod_, selectionNamespace_)), model_(std::move(model)), identity_(std::move(identity)),
      owner_(owner), layout_(new QVBoxLayout(this))
{
    setAccessibleName(QStringLiteral("Exec"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    controls_ = new ExecTerminalControls({[this](const std::string& name) { chooseContainer(name); },
                                          [this] { disconnectShell(); }, [this] { reconnectShell(); }},
                                         this);
    layout_->addWidget(controls_);
    layout_->addWidget(new components::ui::Divider(this));
    // The terminal's host goes in at index 2, renewed with the controller.

    bannerText_ = new QLabel;
    bannerText_->setFont(DesignTokens::callout());
    bannerText_->setWordWrap(true);
    bannerText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bannerText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bannerText_->setAccessibleName(QStringLiteral("Shell status"));
    banner_ = new components::ui::StatusBanner(components::StatusSeverity::error, false, bannerText_, this);
    auto* bannerRow = new QVBoxLayout;
    bannerRow->setContentsMargins(8, 8, 8, 0);
    bannerRow->addWidget(banner_);
    layout_->addLayout(bannerRow);

    auto* hint = new QLabel(QString::fromUtf8(ExecPhaseDisplay::hint), this);
    hint->setFont(DesignTokens::caption());
    hint->setWordWrap(true);
    hint->setContentsMargins(8, 8, 8, 8);
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setAccessibleName(QStringLiteral("Exec hint"));
    layout_->addWidget(hint);

    seenGeneration_ = model_->generation();
    modelConnection_ = model_->changed.connect([this] { modelChanged(); });
    refresh();
}

ExecTerminalView::~ExecTerminalView()
{
    modelConnection_.disconnect();
    if (onScreen_)
        handleDisappear();
}

void ExecTerminalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || onScreen_)
        return;
    onScreen_ = true;
    handleAppear();
}

void ExecTerminalView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising the window is not leaving the tab.
    if (event->spontaneous() || !onScreen_)
        return;
    onScreen_ = false;
    handleDisappear();
}

void ExecTerminalView::handleAppear()
{
    const auto connection = ExecTerminalModel::connectionIdentityOf(session_.dynamicClient());
    if (owner_ && !owner_->canPresent(identity_, connection))
        return;
    model_->select(identity_, connection);
    model_->adoptContainers(containerNames());
    if (owner_)
        owner_->showExec(identity_, visibilityLease_);
    else
        model_->setVisible(true);
    connectIfReady();
}

void ExecTerminalView::handleDisappear()
{
    if (owner_) {
        owner_->hideExec(identity_, visibilityLease_);
        return;
    }
    if (model_->isSelected(identity_))
        model_->setVisible(false);
}

void ExecTerminalView::setPod(kube::Pod pod)
{
    pod_ = std::move(pod);
    auto before = target_.containers;
    target_ = ExecPodTarget::of(pod_, selectionNamespace_);
    if (target_.containers == before)
        return;
    refresh();
    if (!model_->isSelected(identity_))
        return;
    model_->adoptContainers(target_.containers);
    connectIfReady();
}

void ExecTerminalView::connectIfReady()
{
    if (!model_->isVisible() || !model_->isSelected(identity_))
        return;
    const auto& client = session_.dynamicClient();
    if (owner_ && !owner_->canPresent(identity_, ExecTerminalModel::connectionIdentityOf(client)))
        return;
    if (!client || !session_.clientConfig() || model_->container().empty())
        return;
    model_->connectIfNeeded(*session_.clientConfig(), target_.namespaceName, target_.podName, model_->container());
}

void ExecTerminalView::chooseContainer(const std::string& name)
{
    model_->selectContainer(name);
    connectIfReady();
}

void ExecTerminalView::disconnectShell()
{
    model_->disconnect();
    model_->setDisconnected(true);
}

void ExecTerminalView::reconnectShell()
{
    model_->disconnect();
    model_->setDisconnected(false);
    model_->renewTerminal();
    connectIfReady();
}

void ExecTerminalView::modelChanged()
{
    refresh();
    if (model_->generation() != seenGeneration_) {
        seenGeneration_ = model_->generation();
        // On a later turn, as a change handler runs: a generation moves on in the middle of a
        // connect too, whose attempt must be under way before the view asks again.
        if (!connectQueued_) {
            connectQueued_ = true;
            QMetaObject::invokeMethod(this, [this] {
                connectQueued_ = false;
                connectIfReady();
            }, Qt::QueuedConnection);
        }
    }
}

void ExecTerminalView::refresh()
{
    controls_->setContainers(target_.containers, model_->container());
    controls_->setPhase(model_->phase());
    const auto display = ExecPhaseDisplay::of(model_->phase());
    banner_->setVisible(display.bannerSeverity.has_value());
    if (display.bannerSeverity) {
        banner_->setSeverity(*display.bannerSeverity);
        bannerText_->setText(QString::fromStdString(display.bannerText));
    }
    if (!host_ || hostController_ != model_->controller()) {
        // A new controller: the old host goes (the kept widget stays with the model) and a new one comes.
        delete host_;
        hostController_ = model_->controller();
        host_ = new ExecSurfaceHost(model_, this);
        host_->setAccessibleName(QStringLiteral("Terminal area"));
        layout_->insertWidget(2, host_, 1);
    }
    host_->install(model_->isVisible());
}

} // namespace dorvane::exec::ui
