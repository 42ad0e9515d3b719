#include "Dorvane/writes/ui/RolloutRestartButton.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/SafetyPolicy.h"
#include "Dorvane/writes/WriteTexts.h"
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/BusyIndicator.h"

#include <QMessageBox>

namespace dorvane::writes::ui {

RolloutRestartButton::RolloutRestartButton(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                                           std::optional<std::string> namespaceName, std::string name,
                                           QWidget* parent)
    : ConfirmedWriteControl(std::move(session), std::move(kind), std::move(namespaceName), std::move(name), 4, parent)
{
    button_ = new ActionButton(QStringLiteral("Restart rollout"), "arrow.clockwise");
    placeButtons({button_});
    connect(button_, &QAbstractButton::clicked, this, [this] { handleClick(); });
    refresh();
}

RolloutRestartButton::~RolloutRestartButton() = default;

void RolloutRestartButton::refresh()
{
    button_->setEnabled(!action_.isBusy());
    busy_->setVisible(action_.isBusy());
    button_->setToolTip(
        QString::fromStdString(WriteTexts::restartHelp(kind_, namespace_, name_, session_->safetyLevel())));
}

void RolloutRestartButton::handleClick()
{
    if (allowsOptionClickShortcut(session_->safetyLevel(), button_->optionHeldAtClick())) {
        restart();
        return;
    }
    if (confirmation_)
        return;
    askFirst(WriteTexts::restartTitle(name_),
             WriteTexts::restartMessage(session_->currentContextName(), kind_, namespace_, name_),
             QStringLiteral("Restart"), QStringLiteral("Restart rollout confirmation"), [this] { restart(); });
}

void RolloutRestartButton::restart()
{
    action_.start("Restart failed: ", [kind = kind_, ns = namespace_, name = name_](client::DynamicClient client) {
        return MutationService::rolloutRestart(std::move(client), kind, ns, name);
    });
}

} // namespace dorvane::writes::ui
