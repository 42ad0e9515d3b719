#include "Dorvane/writes/ui/RolloutRestartButton.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/SafetyLevel.h"
#include "Dorvane/writes/WriteTexts.h"
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/BusyIndicator.h"
#include "Dorvane/writes/ui/WriteOutcomeArea.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::writes::ui {

RolloutRestartButton::RolloutRestartButton(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                                           std::optional<std::string> namespaceName, std::string name,
                                           QWidget* parent)
    : QWidget(parent), session_(std::move(session)), kind_(std::move(kind)), namespace_(std::move(namespaceName)),
      name_(std::move(name)), action_(session_)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    button_ = new ActionButton(QStringLiteral("Restart rollout"), "arrow.clockwise");
    busy_ = new BusyIndicator;
    row->addWidget(button_);
    row->addWidget(busy_);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(new WriteOutcomeArea(action_));

    connect(button_, &QAbstractButton::clicked, this, [this] { handleClick(); });
    actionConnection_ = action_.changed.connect([this] { refresh(); });
    levelConnection_ = session_->safetyLevelChanged.connect([this] { refresh(); });
    refresh();
}

RolloutRestartButton::~RolloutRestartButton() = default;

QMessageBox* RolloutRestartButton::confirmation() const { return confirmation_; }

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
    auto* box = new QMessageBox(QMessageBox::Question, QString::fromStdString(WriteTexts::restartTitle(name_)),
                                QString::fromStdString(WriteTexts::restartTitle(name_)), QMessageBox::NoButton, this);
    box->setInformativeText(QString::fromStdString(
        WriteTexts::restartMessage(session_->currentContextName(), kind_, namespace_, name_)));
    QPushButton* confirm = box->addButton(QStringLiteral("Restart"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setAccessibleName(QStringLiteral("Restart rollout confirmation"));
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* clicked) {
        if (clicked == confirm)
            restart();
    });
    confirmation_ = box;
    box->open();
}

void RolloutRestartButton::restart()
{
    action_.start("Restart failed: ", [kind = kind_, ns = namespace_, name = name_](client::DynamicClient client) {
        return MutationService::rolloutRestart(std::move(client), kind, ns, name);
    });
}

} // namespace dorvane::writes::ui
