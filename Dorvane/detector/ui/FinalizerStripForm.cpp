#include "Dorvane/detector/ui/FinalizerStripForm.h"

#include "Dorvane/components/ui/ContextTag.h"
#include "Dorvane/components/ui/CopyButton.h"
#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/ElidedTextLabel.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/components/ui/Utf8Text.h"
#include "Dorvane/components/ui/WriteWarningsBanner.h"
#include "Dorvane/detector/FinalizerStripReview.h"
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/ui/BusyIndicator.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvane::detector::ui {

using components::StatusSeverity;
using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::qs;
using Phase = FinalizerStripReview::Phase;

namespace {

components::ui::TokenLabel* formNote(const QString& text, QWidget* parent, SystemColor color = SystemColor::secondary)
{
    auto* label = new components::ui::TokenLabel(text, DesignTokens::caption(), color, parent);
    label->setWordWrap(true);
    return label;
}

QWidget* column(QWidget* parent, int spacing, std::initializer_list<QWidget*> parts)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto* part : parts) {
        part->setParent(box);
        layout->addWidget(part);
    }
    return box;
}

} // namespace

FinalizerStripForm::FinalizerStripForm(std::unique_ptr<FinalizerStripReview> review, QWidget* parent)
    : QWidget(parent), review_(std::move(review))
{
    setAccessibleName("Strip finalizers");
    setFixedWidth(440);
    const auto& object = review_->object();
    const auto& session = *review_->session();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* title = new components::ui::TokenLabel("Strip finalizers?", DesignTokens::headline(), SystemColor::primary, this);
    title->setAccessibleDescription("heading");
    layout->addWidget(title);
    auto* name = new components::ui::ElidedTextLabel(qs(object.name), DesignTokens::title3MonoSemibold(),
                                                     SystemColor::primary, Qt::ElideMiddle);
    name->setSelectable(true);
    QString where = qs(object.kind.apiVersion());
    if (object.namespaceName)
        where += QString::fromUtf8(" \u00b7 ") + qs(*object.namespaceName);
    auto* identity = column(this, 2, {name, new components::ui::TokenLabel(where, DesignTokens::captionMono(),
                                                                             SystemColor::secondary)});
    if (session.currentContextName()) {
        auto* tag = new components::ui::ContextTag(qs(*session.currentContextName()), identity);
        tag->setContentsMargins(0, 2, 0, 0);
        identity->layout()->addWidget(tag);
    }
    layout->addWidget(identity);

    // The completion view, after a success that returned warnings.
    donePart_ = new QWidget(this);
    auto* doneLayout = new QVBoxLayout(donePart_);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    doneLayout->setSpacing(12);
    auto* removed = new components::ui::SymbolTextLabel(donePart_);
    removed->setSymbol("checkmark.circle", SystemColor::secondary);
    removed->setText("Finalizers removed.");
    removed->setTextFont(DesignTokens::calloutMedium());
    removed->setTextColor(SystemColor::secondary);
    doneLayout->addWidget(removed);
    doneWarnings_ = new QWidget(donePart_);
    doneWarnings_->setLayout(new QVBoxLayout);
    doneWarnings_->layout()->setContentsMargins(0, 0, 0, 0);
    doneLayout->addWidget(doneWarnings_);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    auto* close = new QPushButton("Close", donePart_);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { review_->closeAndRescan(); });
    closeRow->addWidget(close);
    doneLayout->addLayout(closeRow);
    layout->addWidget(donePart_);

    formPart_ = new QWidget(this);
    auto* form = new QVBoxLayout(formPart_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    auto* riskDetail = formNote("Owner presence does not establish whether the finalizer's controller is running or "
                                "cleanup completed. Inspect controller health, events, and external resources before "
                                "removing finalizers. Removal bypasses cleanup and can leak resources.",
                                nullptr);
    auto* riskTitle = new components::ui::TokenLabel("Stripping a finalizer bypasses controller cleanup.",
                                                     DesignTokens::callout(), SystemColor::primary);
    riskTitle->setWordWrap(true);
    auto* risk = column(nullptr, 2, {riskTitle, riskDetail});
    form->addWidget(new components::ui::StatusBanner(StatusSeverity::terminating, false, risk, formPart_));
    // A check box does not wrap its text: the sentence stands beside it, and a click on it ticks the box.
    const QString acknowledgement = "I verified cleanup requirements and accept the risk of leaked resources";
    auto* acknowledgeRow = new QHBoxLayout;
    acknowledgeRow->setSpacing(6);
    acknowledge_ = new QCheckBox(formPart_);
    acknowledge_->setAccessibleName(acknowledgement);
    connect(acknowledge_, &QCheckBox::toggled, this, [this](bool on) { review_->setAcknowledgedRisk(on); });
    acknowledgeRow->addWidget(acknowledge_, 0, Qt::AlignTop);
    auto* acknowledgeText = new components::ui::TokenLabel(acknowledgement, DesignTokens::callout(), SystemColor::primary, formPart_);
    acknowledgeText->setWordWrap(true);
    acknowledgeText->setBuddy(acknowledge_);
    acknowledgeRow->addWidget(acknowledgeText, 1);
    form->addLayout(acknowledgeRow);

    auto* selection = new QVBoxLayout;
    selection->setSpacing(4);
    auto* heading = new components::ui::TokenLabel("Select the finalizers to remove", DesignTokens::calloutMedium(),
                                                   SystemColor::primary, formPart_);
    heading->setAccessibleDescription("heading");
    selection->addWidget(heading);
    for (const auto& finalizer : object.finalizers) {
        auto* box = new QCheckBox(qs(finalizer), formPart_);
        box->setFont(DesignTokens::calloutMono());
        connect(box, &QCheckBox::toggled, this, [this, finalizer](bool on) { review_->setSelected(finalizer, on); });
        finalizers_.push_back(box);
        selection->addWidget(box);
    }
    summary_ = formNote({}, formPart_);
    selection->addWidget(summary_);
    form->addLayout(selection);

    typedPart_ = new QWidget(formPart_);
    auto* typed = new QVBoxLayout(typedPart_);
    typed->setContentsMargins(0, 0, 0, 0);
    typed->setSpacing(2);
    typed->addWidget(formNote("This bypasses controller cleanup. Type the name to confirm.", typedPart_));
    typedName_ = new QLineEdit(typedPart_);
    typedName_->setAccessibleName("Type the name to confirm");
    typedName_->setPlaceholderText(QString::fromUtf8("Type \u201c") + qs(object.name) + QString::fromUtf8("\u201d to confirm"));
    typedName_->setFont(DesignTokens::captionMono());
    connect(typedName_, &QLineEdit::textEdited, this, [this](const QString& text) { review_->setTypedName(text.toStdString()); });
    typed->addWidget(typedName_);
    form->addWidget(typedPart_);

    auto* commandRow = new QHBoxLayout;
    commandRow->setSpacing(4);
    command_ = new components::ui::TokenLabel({}, DesignTokens::captionMono(), SystemColor::secondary, formPart_);
    command_->setAccessibleName("kubectl command");
    command_->setSelectable(true);
    command_->setWordWrap(true);
    command_->setMaximumHeight(QFontMetrics(DesignTokens::captionMono()).lineSpacing() * 2 + 2);
    commandRow->addWidget(command_, 1);
    copy_ = new components::ui::CopyButton("Copy kubectl command", false, formPart_);
    commandRow->addWidget(copy_, 0, Qt::AlignTop);
    form->addLayout(commandRow);

    failedPart_ = new QWidget(formPart_);
    auto* failed = new QVBoxLayout(failedPart_);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(8);
    failure_ = new components::ui::TokenLabel({}, DesignTokens::captionMono(), SystemColor::primary);
    failure_->setWordWrap(true);
    failure_->setSelectable(true);
    failed->addWidget(new components::ui::StatusBanner(StatusSeverity::warning, true, failure_, failedPart_));
    auto* reload = new QPushButton("Reload and review again", failedPart_);
    connect(reload, &QPushButton::clicked, this, [this] { review_->closeAndRescan(); });
    failed->addWidget(reload, 0, Qt::AlignLeft);
    form->addWidget(failedPart_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    busy_ = new writes::ui::BusyIndicator(formPart_);
    buttons->addWidget(busy_);
    buttons->addStretch();
    auto* cancel = new QPushButton("Cancel", formPart_);
    cancel->setShortcut(Qt::Key_Escape);
    connect(cancel, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    buttons->addWidget(cancel);
    remove_ = new QPushButton(formPart_);
    remove_->setDefault(true);
    // Red while it can be pressed; disabled, it greys like any other button.
    QPalette destructive = remove_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        destructive.setColor(group, QPalette::ButtonText, DesignTokens::color(SystemColor::red, destructive));
    remove_->setPalette(destructive);
    connect(remove_, &QPushButton::clicked, this, [this] { review_->strip(); });
    buttons->addWidget(remove_);
    form->addLayout(buttons);
    layout->addWidget(formPart_);

    connections_.emplace_back(review_->changed.connect([this] { refresh(); }));
    connections_.emplace_back(review_->closeRequested.connect([this] { Q_EMIT closeRequested(); }));
    refresh();
}

QLabel* FinalizerStripForm::commandLabel() const { return command_; }

void FinalizerStripForm::refresh()
{
    const auto phase = review_->phase();
    donePart_->setVisible(phase == Phase::done);
    formPart_->setVisible(phase != Phase::done);
    if (phase == Phase::done && doneWarnings_->findChildren<components::ui::WriteWarningsBanner*>().isEmpty())
        doneWarnings_->layout()->addWidget(new components::ui::WriteWarningsBanner(
            review_->doneWarnings(), [this] { review_->closeAndRescan(); }, doneWarnings_));
    acknowledge_->setChecked(review_->acknowledgedRisk());
    for (std::size_t i = 0; i < finalizers_.size(); ++i) {
        QSignalBlocker quiet(finalizers_[i]);
        finalizers_[i]->setChecked(review_->selected().contains(review_->object().finalizers[i]));
    }
    summary_->setText(qs(review_->selectionSummary()));
    typedPart_->setVisible(review_->needsTypedName());
    if (typedName_->text().toStdString() != review_->typedName())
        typedName_->setText(qs(review_->typedName()));
    command_->setText(qs(review_->shownCommandText()));
    command_->setToolTip(qs(review_->commandText()));
    copy_->setCopiedText(qs(review_->commandText()));
    failedPart_->setVisible(phase == Phase::failed);
    failure_->setText(qs(review_->failureText()));
    busy_->setVisible(phase == Phase::stripping);
    remove_->setText(qs(review_->removeTitle()));
    remove_->setAccessibleName(remove_->text());
    remove_->setEnabled(!review_->isRemoveDisabled());
    // The popover takes the new height once the wrapped texts have theirs; resizing the form here
    // would lay it out before they do, and cut their last lines.
    updateGeometry();
}

FinalizerStripForm::~FinalizerStripForm() = default;

} // namespace dorvane::detector::ui
