#include "Dorvane/writes/ui/CronJobActions.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/JSONValue.h"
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

namespace {

std::int64_t wallClockSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

CronJobActions::CronJobActions(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                               std::optional<std::string> namespaceName, std::string name, bool suspended,
                               std::optional<std::string> rawJSON, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), kind_(std::move(kind)), namespace_(std::move(namespaceName)),
      name_(std::move(name)), suspended_(suspended), rawJSON_(std::move(rawJSON)), unixSeconds_(wallClockSeconds),
      action_(session_)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    suspendButton_ = new ActionButton(QStringLiteral("Suspend"), "pause.fill");
    runButton_ = new ActionButton(QStringLiteral("Run now"), "play.circle");
    busy_ = new BusyIndicator;
    row->addWidget(suspendButton_);
    row->addWidget(runButton_);
    row->addWidget(busy_);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(new WriteOutcomeArea(action_));

    connect(suspendButton_, &QAbstractButton::clicked, this, [this] { toggleSuspend(); });
    connect(runButton_, &QAbstractButton::clicked, this, [this] { handleRunNowClick(); });
    actionConnection_ = action_.changed.connect([this] { refresh(); });
    levelConnection_ = session_->safetyLevelChanged.connect([this] { refresh(); });
    refresh();
}

CronJobActions::~CronJobActions() = default;

QMessageBox* CronJobActions::confirmation() const { return confirmation_; }

void CronJobActions::setSuspended(bool suspended)
{
    suspended_ = suspended;
    refresh();
}

void CronJobActions::setRawJSON(std::optional<std::string> rawJSON)
{
    rawJSON_ = std::move(rawJSON);
    refresh();
}

void CronJobActions::refresh()
{
    const bool busy = action_.isBusy();
    const QString suspendTitle = suspended_ ? QStringLiteral("Resume") : QStringLiteral("Suspend");
    suspendButton_->setText(suspendTitle);
    suspendButton_->setAccessibleName(suspendTitle);
    suspendButton_->setSymbol(suspended_ ? "play.fill" : "pause.fill");
    suspendButton_->setToolTip(
        QString::fromStdString(MutationService::suspendCommand(kind_, namespace_, name_, !suspended_)));
    suspendButton_->setEnabled(!busy);
    runButton_->setEnabled(!busy && rawJSON_.has_value());
    runButton_->setToolTip(QString::fromStdString(WriteTexts::runNowHelp(session_->safetyLevel())));
    busy_->setVisible(busy);
}

void CronJobActions::toggleSuspend()
{
    const bool suspend = !suspended_;
    action_.start(suspended_ ? "Resume failed: " : "Suspend failed: ",
                  [kind = kind_, ns = namespace_, name = name_, suspend](client::DynamicClient client) {
                      return MutationService::setSuspended(std::move(client), kind, ns, name, suspend);
                  });
}

void CronJobActions::handleRunNowClick()
{
    pendingJobName_ = WriteTexts::manualJobName(name_, unixSeconds_());
    if (allowsOptionClickShortcut(session_->safetyLevel(), runButton_->optionHeldAtClick())) {
        runNow();
        return;
    }
    if (confirmation_)
        confirmation_->close();
    const QString title = QString::fromStdString(WriteTexts::runNowTitle(name_));
    auto* box = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, this);
    box->setInformativeText(QString::fromStdString(
        WriteTexts::runNowMessage(session_->currentContextName(), namespace_, name_, pendingJobName_)));
    QPushButton* confirm = box->addButton(QStringLiteral("Run now"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setAccessibleName(QStringLiteral("Run now confirmation"));
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* clicked) {
        if (clicked == confirm)
            runNow();
    });
    confirmation_ = box;
    box->open();
}

void CronJobActions::runNow()
{
    if (!session_->dynamicClient() || !rawJSON_)
        return;
    std::optional<client::JSONValue> cronJob;
    try {
        cronJob = client::JSONValue::parse(*rawJSON_);
    } catch (const std::exception&) {
        return; // not JSON: nothing to run, nothing to say
    }
    action_.start("Run now failed: ", [cronJob = std::move(*cronJob), kind = kind_,
                                       jobName = pendingJobName_](client::DynamicClient client) {
        return MutationService::createJobFromCronJob(cronJob, kind, jobName, std::move(client));
    });
}

} // namespace dorvane::writes::ui
