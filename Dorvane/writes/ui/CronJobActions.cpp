/*
 * Offers two writes on one CronJob: switching its suspension, which is sent without a question,
 * and creating a Job from its template, which asks first unless the safety level and Alt allow the
 * shortcut. The Job's name is fixed at the click and kept in pendingJobName_, so the question and
 * the write agree on it. The owner supplies the suspended flag and the raw JSON through the
 * setters; a finished write changes neither here.
 */
#include "Dorvane/writes/ui/CronJobActions.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/JSONValue.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/SafetyPolicy.h"
#include "Dorvane/writes/WriteTexts.h"
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/BusyIndicator.h"

#include <QMessageBox>

#include <chrono>

namespace dorvane::writes::ui {

namespace {

std::int64_t wallClockSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

// The clock is held as a callable, unixSeconds_, and read at a click rather than at construction.
CronJobActions::CronJobActions(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                               std::optional<std::string> namespaceName, std::string name, bool suspended,
                               std::optional<std::string> rawJSON, QWidget* parent)
    : ConfirmedWriteControl(std::move(session), std::move(kind), std::move(namespaceName), std::move(name), 8, parent),
      suspended_(suspended), rawJSON_(std::move(rawJSON)), unixSeconds_(wallClockSeconds)
{
    suspendButton_ = new ActionButton(QStringLiteral("Suspend"), "pause.fill");
    runButton_ = new ActionButton(QStringLiteral("Run now"), "play.circle");
    placeButtons({suspendButton_, runButton_});
    connect(suspendButton_, &QAbstractButton::clicked, this, [this] { toggleSuspend(); });
    connect(runButton_, &QAbstractButton::clicked, this, [this] { handleRunNowClick(); });
    // The first draw comes last, because refresh() uses both buttons.
    refresh();
}

CronJobActions::~CronJobActions() = default;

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
    // Shows the command for what a click would do, hence the negation: a suspended CronJob gets
    // the resume command.
    suspendButton_->setToolTip(
        QString::fromStdString(MutationService::suspendCommand(kind_, namespace_, name_, !suspended_)));
    suspendButton_->setEnabled(!busy);
    // A Job is built from the CronJob's JSON, so without it the button stays disabled even when no
    // write is running.
    runButton_->setEnabled(!busy && rawJSON_.has_value());
    runButton_->setToolTip(QString::fromStdString(WriteTexts::runNowHelp(session_->safetyLevel())));
    busy_->setVisible(busy);
}

void CronJobActions::toggleSuspend()
{
    // The target is computed before the write starts and captured by value, so a later
    // setSuspended() cannot flip a request under way. If suspended_ is true, the target is false
    // and the failure prefix is "Resume failed: ".
    const bool suspend = !suspended_;
    // The operation captures copies, not this, because the write may outlive the control.
    action_.start(suspended_ ? "Resume failed: " : "Suspend failed: ",
                  [kind = kind_, ns = namespace_, name = name_, suspend](client::DynamicClient client) {
                      return MutationService::setSuspended(std::move(client), kind, ns, name, suspend);
                  });
}

void CronJobActions::handleRunNowClick()
{
    // Set before either path, since both the question's text and runNow() read it.
    pendingJobName_ = WriteTexts::manualJobName(name_, unixSeconds_());
    if (allowsOptionClickShortcut(session_->safetyLevel(), runButton_->optionHeldAtClick())) {
        runNow();
        return;
    }
    // A new click names a new Job: the question asks about that one.
    if (confirmation_)
        confirmation_->close();
    // The captured this stays valid because askFirst() ties the callback to the control's
    // lifetime.
    askFirst(WriteTexts::runNowTitle(name_),
             WriteTexts::runNowMessage(session_->currentContextName(), namespace_, name_, pendingJobName_),
             QStringLiteral("Run now"), QStringLiteral("Run now confirmation"), [this] { runNow(); });
}

void CronJobActions::runNow()
{
    // Checked again here because time may have passed since the click: the client or the JSON can
    // be gone when the user confirms.
    if (!session_->dynamicClient() || !rawJSON_)
        return;
    std::optional<client::JSONValue> cronJob;
    try {
        // Parses the JSON held now, so a setRawJSON() made while the question was open takes
        // effect, whereas the Job's name stays the one shown.
        cronJob = client::JSONValue::parse(*rawJSON_);
    } catch (const std::exception&) {
        return; // not JSON: nothing to run, nothing to say
    }
    // The parsed object and the name are stored in the operation, so a later click that replaces
    // pendingJobName_ does not affect this write.
    action_.start("Run now failed: ", [cronJob = std::move(*cronJob), kind = kind_,
                                       jobName = pendingJobName_](client::DynamicClient client) {
        return MutationService::createJobFromCronJob(cronJob, kind, jobName, std::move(client));
    });
}

} // namespace dorvane::writes::ui
