/*
 * Builds the delete form and keeps it in step with a DeleteReview, which holds the state. The
 * inputs write the user's choices into review_, and refresh() copies its state back into the
 * widgets whenever the review, the safety level or the client changes. The Delete button only
 * calls performDelete(); progress and failure are then read from the review's phase. Once that
 * phase is done, a second page with the warnings replaces the form. The header above the pages is
 * built once and stays the same on both.
 */
#include "Dorvane/writes/ui/DeleteObjectForm.h"

#include "Dorvane/components/ui/ContextTag.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/WriteWarningsBanner.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/ui/BusyIndicator.h"
#include "Dorvane/writes/ui/CommandPreview.h"
#include "Dorvane/writes/ui/WriteOutcomeArea.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvane::writes::ui {

using components::ui::DesignTokens;
using components::ui::TokenLabel;

namespace {

// Wrapping lets long help texts grow downwards inside the form's fixed width instead of being cut
// off.
TokenLabel* wrapped(const QString& text, const QFont& font, components::SystemColor color)
{
    auto* label = new TokenLabel(text, font, color);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The session is copied into review_, not moved, because the body below still reads the context
// name and connects to the session's signals. The other arguments are moved, so the body must read
// kind and name through review_.
DeleteObjectForm::DeleteObjectForm(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                                   std::optional<std::string> namespaceName, std::string name,
                                   std::optional<std::string> uid, std::function<void()> close, QWidget* parent)
    : QWidget(parent), review_(session, std::move(kind), std::move(namespaceName), std::move(name), std::move(uid)),
      close_(std::move(close))
{
    setAccessibleName(QStringLiteral("Delete form"));
    // With margins of 16 on both sides, 420 leaves 388 for the content, and the wrapped labels
    // break their lines at that width.
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* title = new TokenLabel(QString::fromStdString(review_.title()), DesignTokens::headline(), components::SystemColor::primary);
    title->setAccessibleName(title->text());
    column->addWidget(title);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(2);
    auto* nameLabel = new TokenLabel(QString::fromStdString(review_.name()), DesignTokens::title3MonoSemibold(),
                                     components::SystemColor::primary);
    nameLabel->setSelectable(true);
    identity->addWidget(nameLabel);
    identity->addWidget(new TokenLabel(QString::fromStdString(review_.identityLine()), DesignTokens::captionMono(),
                                       components::SystemColor::secondary));
    // The tag shows the context as it was when the form was built; refresh() doesn't update it.
    // Without a context name there is no tag.
    if (const auto& context = session->currentContextName()) {
        identity->addSpacing(2);
        auto* tag = new components::ui::ContextTag(QString::fromStdString(*context));
        tag->setFont(DesignTokens::calloutMedium());
        identity->addWidget(tag);
    }
    column->addLayout(identity);

    pages_ = new QStackedWidget;
    formPage_ = new QWidget;
    auto* form = new QVBoxLayout(formPage_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);

    // The kind is fixed for the life of the form, so this warning is decided once here and not in
    // refresh().
    if (DeleteReview::isNamespacesKind(review_.kind())) {
        auto* text = wrapped(QStringLiteral("Deleting a namespace removes every object inside it."),
                             DesignTokens::calloutMedium(), components::SystemColor::primary);
        form->addWidget(new components::ui::StatusBanner(components::StatusSeverity::terminating, false, text));
    }

    auto* propagation = new QVBoxLayout;
    propagation->setSpacing(4);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    cascade_ = new QButtonGroup(this);
    // Exclusive, so clicking the checked segment can't uncheck it and one policy stays chosen.
    cascade_->setExclusive(true);
    for (auto policy : MutationService::allPropagationPolicies) {
        auto* segment = new QToolButton;
        segment->setText(QString::fromStdString(std::string(MutationService::rawValue(policy))));
        segment->setAccessibleName(segment->text());
        segment->setCheckable(true);
        segment->setChecked(policy == review_.propagation());
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The policy's integer value is the button id, and the idClicked handler casts it back.
        // The two conversions must stay each other's inverse.
        cascade_->addButton(segment, int(policy));
        segments->addWidget(segment);
    }
    // idClicked reports clicks only, so the setChecked() calls above don't write to the review.
    connect(cascade_, &QButtonGroup::idClicked, this,
            [this](int id) { review_.setPropagation(DeleteReview::PropagationPolicy(id)); });
    propagation->addLayout(segments);
    cascadeHelp_ = wrapped(QString(), DesignTokens::caption(), components::SystemColor::secondary);
    propagation->addWidget(cascadeHelp_);
    form->addLayout(propagation);

    auto* grace = new QVBoxLayout;
    grace->setSpacing(2);
    overrideGrace_ = new QCheckBox(QStringLiteral("Override grace period"));
    overrideGrace_->setFont(DesignTokens::callout());
    overrideGrace_->setAccessibleName(overrideGrace_->text());
    connect(overrideGrace_, &QCheckBox::toggled, this, [this](bool on) { review_.setOverrideGrace(on); });
    grace->addWidget(overrideGrace_);
    grace_ = new QSpinBox;
    // Zero is an accepted value. The spin box keeps input within this range, so setGraceSeconds()
    // gets no negative number from here.
    grace_->setRange(0, DeleteReview::maximumGraceSeconds);
    grace_->setSuffix(QStringLiteral(" s"));
    grace_->setFont(DesignTokens::captionDigits());
    grace_->setAccessibleName(QStringLiteral("Grace period"));
    // valueChanged also fires while the user types, so the review follows the number without
    // waiting for Enter.
    connect(grace_, &QSpinBox::valueChanged, this, [this](int value) { review_.setGraceSeconds(value); });
    grace->addWidget(grace_, 0, Qt::AlignLeft);
    graceText_ = wrapped(QString(), DesignTokens::caption(), components::SystemColor::secondary);
    grace->addWidget(graceText_);
    form->addLayout(grace);

    dependents_ = new QWidget;
    auto* dependents = new QVBoxLayout(dependents_);
    dependents->setContentsMargins(0, 0, 0, 0);
    dependents->setSpacing(2);
    dependentsText_ = wrapped(QString(), DesignTokens::caption(), components::SystemColor::tertiary);
    dependentsText_->setAccessibleName(QStringLiteral("Dependents"));
    dependentsCounts_ = wrapped(QString(), DesignTokens::captionMono(), components::SystemColor::secondary);
    // The text never changes; refresh() only decides whether it is visible.
    dependentsCascade_ = wrapped(QStringLiteral("Their own children cascade too."), DesignTokens::caption(),
                                 components::SystemColor::tertiary);
    retry_ = new QPushButton(QStringLiteral("Retry dependent scan"));
    // The retry passes false, while the first scan at the end of the constructor passes true; keep
    // the two calls distinct.
    connect(retry_, &QPushButton::clicked, this, [this] { review_.scanDependents(false); });
    dependents->addWidget(dependentsText_);
    dependents->addWidget(dependentsCounts_);
    dependents->addWidget(dependentsCascade_);
    dependents->addWidget(retry_, 0, Qt::AlignLeft);
    form->addWidget(dependents_);

    typedArea_ = new QWidget;
    auto* typed = new QVBoxLayout(typedArea_);
    typed->setContentsMargins(0, 0, 0, 0);
    typed->setSpacing(2);
    typedPrompt_ = wrapped(QString::fromStdString(review_.typedNamePrompt()), DesignTokens::calloutMedium(),
                           components::SystemColor::primary);
    typedName_ = new QLineEdit;
    typedName_->setPlaceholderText(QString::fromStdString(review_.typedNamePlaceholder()));
    typedName_->setFont(DesignTokens::captionMono());
    typedName_->setAccessibleName(QStringLiteral("Typed name"));
    // textEdited fires for the user's edits and not for setText(), so filling the field from code
    // would leave the review's typed name unchanged.
    connect(typedName_, &QLineEdit::textEdited, this,
            [this](const QString& text) { review_.setTypedName(text.toStdString()); });
    typed->addWidget(typedPrompt_);
    typed->addWidget(typedName_);
    form->addWidget(typedArea_);

    command_ = new CommandPreview(QStringLiteral("kubectl command"));
    form->addWidget(command_);

    // Empty for now, this layout reserves the place between the command and the buttons where
    // refresh() puts the failure banner.
    failureLayout_ = new QVBoxLayout;
    form->addLayout(failureLayout_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    busy_ = new BusyIndicator;
    buttons->addWidget(busy_);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    // Escape takes the same path as a click on Cancel, through close_.
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancel, &QPushButton::clicked, this, [this] { close_(); });
    buttons->addWidget(cancel);
    delete_ = new QPushButton(QStringLiteral("Delete"));
    delete_->setDefault(true);
    delete_->setAutoDefault(true);
    {
        // Only the text colour is changed, in a copy of the button's own palette, so its other
        // colours stay as they were.
        QPalette destructive = delete_->palette();
        destructive.setColor(QPalette::ButtonText, DesignTokens::color(components::SystemColor::red, destructive));
        delete_->setPalette(destructive);
    }
    connect(delete_, &QPushButton::clicked, this, [this] { review_.performDelete(); });
    buttons->addWidget(delete_);
    form->addLayout(buttons);

    pages_->addWidget(formPage_);
    column->addWidget(pages_);

    // Connected only after every widget exists, because refresh() dereferences them without
    // checks. The connections are the last members and so are cut first on destruction, before
    // review_ and close_ go away.
    changedConnection_ = review_.changed.connect([this] { refresh(); });
    closeConnection_ = review_.closeRequested.connect([this] { close_(); });
    levelConnection_ = session->safetyLevelChanged.connect([this] { refresh(); });
    clientConnection_ = session->dynamicClientChanged.connect([this] { refresh(); });
    refresh();
    // Started after the first refresh(), so the form is already filled in when the scan's first
    // change arrives.
    review_.scanDependents(true);
}

DeleteObjectForm::~DeleteObjectForm() = default;

// Makes the page shown after a successful delete. refresh() calls it once, so the warnings are
// those the phase holds at that moment.
QWidget* DeleteObjectForm::buildDone()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* requested = new components::ui::SymbolTextLabel;
    requested->setSymbol("checkmark.circle", components::SystemColor::secondary);
    requested->setText(QStringLiteral("Deletion requested."));
    requested->setTextFont(DesignTokens::calloutMedium());
    requested->setTextColor(components::SystemColor::secondary);
    column->addWidget(requested);
    column->addWidget(new components::ui::WriteWarningsBanner(review_.phase().warnings, [this] { close_(); }));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* closeButton = new QPushButton(QStringLiteral("Close"));
    closeButton->setDefault(true);
    connect(closeButton, &QPushButton::clicked, this, [this] { close_(); });
    row->addWidget(closeButton);
    column->addLayout(row);
    return page;
}

void DeleteObjectForm::refresh()
{
    const auto& phase = review_.phase();
    if (phase.kind == DeleteReview::Phase::Kind::done) {
        // Later changes in the done phase reuse the page instead of stacking another one.
        if (!donePage_) {
            donePage_ = buildDone();
            pages_->addWidget(donePage_);
        }
        pages_->setCurrentWidget(donePage_);
        updateGeometry();
        // The form page is hidden from here on, so its widgets are left as they last were.
        return;
    }
    cascadeHelp_->setText(QString::fromStdString(DeleteReview::propagationHelp(review_.propagation())));
    // The number is hidden without an override but keeps its value, so ticking the box again
    // brings it back.
    grace_->setVisible(review_.overrideGrace());
    graceText_->setText(QString::fromStdString(DeleteReview::graceText(review_.overrideGrace(), review_.graceSeconds())));
    graceText_->setColor(review_.overrideGrace() ? components::SystemColor::secondary : components::SystemColor::tertiary);

    const bool showDependents = review_.dependentsScanApplies();
    dependents_->setVisible(showDependents);
    if (showDependents) {
        const auto& cascade = review_.cascade();
        const bool scanning = review_.cascadeScanning();
        // Three flags split the scan's state, and failure wins over findings. With one failed kind
        // and a total of 5, failed is true and found is false: Retry shows and the counts stay
        // hidden, as they would be incomplete. With no result yet, or a clean result with a total
        // of 0, both are false and only the summary shows.
        const bool failed = !scanning && cascade && !cascade->failedKinds.empty();
        const bool found = !scanning && cascade && cascade->failedKinds.empty() && cascade->total() > 0;
        dependentsText_->setText(
            QString::fromStdString(DeleteReview::dependentsSummary(scanning, cascade, review_.propagation())));
        dependentsText_->setFont(found ? DesignTokens::calloutMedium() : DesignTokens::caption());
        dependentsText_->setColor(found || failed ? components::SystemColor::primary : components::SystemColor::tertiary);
        // Joins the counts with commas: 3 of "Pod" and 1 of "Job" give "3 Pod, 1 Job". It stays
        // empty unless something was found, which also clears the list of an earlier scan.
        QString counts;
        if (found)
            for (const auto& count : cascade->counts)
                counts += (counts.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(count.count) +
                          QLatin1Char(' ') + QString::fromStdString(count.kind);
        dependentsCounts_->setText(counts);
        dependentsCounts_->setVisible(found);
        // With the orphan policy the dependents are left in place, so nothing cascades to their
        // children.
        dependentsCascade_->setVisible(found && review_.propagation() != DeleteReview::PropagationPolicy::orphan);
        retry_->setVisible(failed);
    }
    // Read again on each refresh because the safety level can change while the form is open.
    // Hiding the area doesn't erase what was typed.
    typedArea_->setVisible(review_.requiresTypedName());

    command_->setCommand(QString::fromStdString(review_.kubectlCommand()));

    // The banner is rebuilt each time, so an old message can't outlive its phase. Deleting the
    // widget also takes it out of the layout, and the reset to null keeps the next refresh() from
    // deleting it twice.
    delete failureBanner_;
    failureBanner_ = nullptr;
    if (phase.kind == DeleteReview::Phase::Kind::failed) {
        failureBanner_ = WriteOutcomeArea::errorBanner(QString::fromStdString("Delete failed: " + phase.message));
        failureLayout_->addWidget(failureBanner_);
    }
    busy_->setVisible(phase.kind == DeleteReview::Phase::Kind::deleting);
    delete_->setEnabled(!review_.isDeleteDisabled());
    // The popover sizes the form for its wrapped texts; resizing it here to a plain size hint would
    // leave it taller than the popover after a change that asks the popover nothing, and cut its
    // buttons.
    updateGeometry();
}

} // namespace dorvane::writes::ui
