/*
 * Offers deletion of one object, either through a form in a popover or at once by an option click.
 * Clicks enter handleClick(), which picks the path, and quickDelete() hands the request to
 * action_, whose changed signal later brings the outcome back to the constructor's handler.
 * refresh() works out afresh whether the button is enabled, and runs on changes of the action, the
 * safety level and the access review.
 */
#include "Dorvane/writes/ui/DeleteObjectButton.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/components/ui/Popover.h"
#include "Dorvane/session/AccessReviewCache.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/SafetyPolicy.h"
#include "Dorvane/writes/WriteTexts.h"
#include "Dorvane/writes/ui/ActionButton.h"
#include "Dorvane/writes/ui/DeleteObjectForm.h"

#include <QHBoxLayout>
#include <QMessageBox>

namespace dorvane::writes::ui {

DeleteObjectButton::DeleteObjectButton(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                                       std::optional<std::string> namespaceName, std::string name,
                                       std::optional<std::string> uid, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), kind_(std::move(kind)), namespace_(std::move(namespaceName)),
      name_(std::move(name)), uid_(std::move(uid)), action_(session_)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new ActionButton(QStringLiteral("Delete"), "trash");
    row->addWidget(button_);
    popover_ = new components::ui::Popover(button_);
    popover_->setAccessibleName(QStringLiteral("Delete form"));
    // The form is dropped on close, its scan with it: the next opening reviews afresh.
    connect(popover_, &components::ui::Popover::dismissed, this, [this] { popover_->setContent(nullptr); });
    connect(button_, &QAbstractButton::clicked, this, [this] { handleClick(); });

    // The connections are held in the last declared member, so they are cut before the other
    // members are destroyed and no slot runs on a half-destroyed button.
    connections_.emplace_back(action_.changed.connect([this] {
        if (awaitingOutcome_ && !action_.isBusy()) {
            // Cleared before the outcome is read, so a later changed signal does not show the same
            // alert again.
            awaitingOutcome_ = false;
            const WriteOutcome& outcome = action_.outcome();
            if (outcome.isFailed())
                showAlert(outcome.message());
            else if (!outcome.warnings().empty())
                showAlert(WriteTexts::quickDeleteWarnings(outcome.warnings()));
        }
        refresh();
    }));
    connections_.emplace_back(session_->safetyLevelChanged.connect([this] { refresh(); }));
    connections_.emplace_back(session_->access().changed.connect([this] { refresh(); }));
    refresh();
}

DeleteObjectButton::~DeleteObjectButton() = default;

QMessageBox* DeleteObjectButton::alert() const { return alert_; }

void DeleteObjectButton::refresh()
{
    // Stays empty when there is no namespace, since the access review is then not asked.
    std::optional<bool> allowed;
    if (namespace_)
        allowed = session_->access().allows("delete", kind_, *namespace_);
    const bool hasUID = uid_ && !uid_->empty();
    // Only an explicit refusal disables the button: an empty allowed compares unequal to false, so
    // an unknown answer leaves it enabled. The UID must be present and not empty.
    button_->setEnabled(hasUID && !action_.isBusy() && !(namespace_ && allowed == false));
    button_->setToolTip(
        QString::fromStdString(WriteTexts::deleteHelp(kind_, namespace_, uid_, allowed, session_->safetyLevel())));
}

void DeleteObjectButton::handleClick()
{
    // Tested before the popover, so the shortcut deletes at once even while the form is open.
    if (allowsOptionClickShortcut(session_->safetyLevel(), button_->optionHeldAtClick())) {
        quickDelete();
        return;
    }
    if (popover_->isVisible()) {
        popover_->close();
        return;
    }
    components::ui::Popover* popover = popover_;
    // Each opening builds a new form, which starts with its own review state. Its callback holds
    // the popover pointer rather than this.
    popover_->setContent(
        new DeleteObjectForm(session_, kind_, namespace_, name_, uid_, [popover] { popover->close(); }));
    popover_->open();
}

void DeleteObjectButton::quickDelete()
{
    // The lambda captures copies of the identity, so the request reads no member of this widget
    // when it runs.
    awaitingOutcome_ = action_.start(
        "Delete failed: ", [kind = kind_, ns = namespace_, name = name_, uid = uid_](client::DynamicClient client) {
            return MutationService::deleteObject(std::move(client), kind, ns, name, uid,
                                                 MutationService::PropagationPolicy::background, std::nullopt);
        });
}

void DeleteObjectButton::showAlert(const std::string& text)
{
    // At most one alert stays up. WA_DeleteOnClose deletes a closed box, and the QPointer then
    // reads as null.
    if (alert_)
        alert_->close();
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString("Delete " + name_),
                                QString::fromStdString("Delete " + name_), QMessageBox::NoButton, this);
    box->setInformativeText(QString::fromStdString(text));
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setAccessibleName(QStringLiteral("Delete alert"));
    alert_ = box;
    box->open();
}

} // namespace dorvane::writes::ui
