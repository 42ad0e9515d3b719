/*
 * Shows the state of a DrainRun: a plan error, the counts, the closing result and a scrolling list
 * with one line per pod. showRun() reads everything from the run and can be repeated at will; the
 * code here connects to no signal, so a change appears at the next call. The pod lines are rebuilt
 * only when the set or order of pods changes, and otherwise showState() updates them in place.
 */
#include "Dorvane/writes/ui/DrainProgressView.h"

#include "Dorvane/components/ui/DesignTokens.h"
#include "Dorvane/components/ui/StatusBanner.h"
#include "Dorvane/components/ui/SymbolTextLabel.h"
#include "Dorvane/components/ui/SymbolView.h"
#include "Dorvane/components/ui/TokenLabel.h"
#include "Dorvane/writes/DrainTexts.h"
#include "Dorvane/writes/ui/BusyIndicator.h"
#include "Dorvane/writes/ui/DrainCountItem.h"
#include "Dorvane/writes/ui/FittedScrollArea.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dorvane::writes::ui {

using components::SystemColor;
using components::ui::DesignTokens;
using components::ui::TokenLabel;
using Phase = DrainRun::Phase;

namespace {

// Passed both when the scroll area is made and when it is refitted, so that the two agree.
constexpr int podListHeight = 260;

} // namespace

// The banner takes planError_ as its content, so that label has to be constructed before it.
DrainProgressView::DrainProgressView(const DrainRun& run, QWidget* parent)
    : QWidget(parent), run_(run), planError_(new TokenLabel(QString(), DesignTokens::captionMono(), SystemColor::primary)),
      planErrorBanner_(new components::ui::StatusBanner(components::StatusSeverity::error, true, planError_)),
      gone_(new DrainCountItem(0, QStringLiteral("gone"), SystemColor::green)),
      total_(new DrainCountItem(0, QStringLiteral("total"), SystemColor::gray)),
      waiting_(new DrainCountItem(0, QStringLiteral("waiting on PDB"), SystemColor::orange)),
      failed_(new DrainCountItem(0, QStringLiteral("failed"), SystemColor::red)),
      result_(new components::ui::SymbolTextLabel)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    planError_->setWordWrap(true);
    column->addWidget(planErrorBanner_);
    auto* counts = new QHBoxLayout;
    counts->setSpacing(12);
    for (auto* count : {gone_, total_, waiting_, failed_})
        counts->addWidget(count);
    counts->addStretch(1);
    column->addLayout(counts);
    result_->setTextFont(DesignTokens::calloutMedium());
    result_->setTextColor(SystemColor::secondary);
    column->addWidget(result_);
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    scroll_ = fittedScrollArea(list, podListHeight);
    column->addWidget(scroll_);
    showRun();
}

void DrainProgressView::showRun()
{
    // Held in a local because the total, the comparison and a rebuild must all work from the same
    // list.
    const auto pods = run_.podsToDrain();
    const Phase phase = run_.phase();
    planError_->setText(QString::fromStdString(run_.planError().value_or(std::string())));
    planErrorBanner_->setVisible(run_.planError().has_value());
    gone_->setNumber(run_.goneCount());
    total_->setNumber(int(pods.size()));
    waiting_->setNumber(run_.waitingOnPDBCount());
    // Waiting and failed appear only above zero, while gone and total are always there. With 5
    // pods, 2 gone, none waiting and 1 failed, the row reads 2 gone, 5 total, 1 failed.
    waiting_->setVisible(run_.waitingOnPDBCount() > 0);
    failed_->setNumber(run_.failedCount());
    failed_->setVisible(run_.failedCount() > 0);
    result_->setVisible(phase != Phase::draining);
    if (phase != Phase::draining) {
        const QString message = QString::fromStdString(DrainTexts::resultMessage(phase, run_.name()));
        // Any phase other than draining and complete gets the warning triangle.
        result_->setSymbol(phase == Phase::complete ? "checkmark.circle" : "exclamationmark.triangle", SystemColor::secondary);
        result_->setText(message);
        result_->setAccessibleName(message);
    }

    // Compares UIDs in order, so a pod added, removed or moved counts as a change, and so does a
    // new pod under an old name. Equal lists keep their widgets, which spares rebuilding the rows
    // at each progress step.
    const bool samePods = std::ranges::equal(pods, lines_,
                                     [](const auto& pod, const PodLine& line) { return pod.uid == line.uid; });
    if (!samePods)
        rebuildLines(pods);
    for (PodLine& line : lines_) {
        const auto found = run_.progress().find(line.uid);
        // A pod with no progress entry yet is shown with a default PodState.
        showState(line, found == run_.progress().end() ? DrainRun::PodState{} : found->second);
    }
}

// Replaces all pod lines. The new ones carry no state yet, so showRun() must run showState() over
// them afterwards.
void DrainProgressView::rebuildLines(const std::vector<NodeDrain::PodFacts>& pods)
{
    // Deleting the outer widget deletes its children and removes it from the layout. The pointers
    // in lines_ dangle until clear(), so nothing may use them in between.
    for (PodLine& line : lines_)
        delete line.line;
    lines_.clear();
    for (const auto& pod : pods) {
        // The two null pointers are symbol and detail, which are filled in below. That has to
        // happen before push_back(), which stores a copy of the struct.
        PodLine line{pod.uid, new QWidget, nullptr, new BusyIndicator, nullptr, QString::fromStdString(pod.name)};
        auto* layout = new QHBoxLayout(line.line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* frame = new QWidget;
        // Symbol and busy indicator share this frame of fixed width, so the pod name doesn't shift
        // when one replaces the other.
        frame->setFixedWidth(16);
        auto* frameLayout = new QHBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        line.symbol = new components::ui::SymbolView("circle.dashed", SystemColor::tertiary, 14);
        line.busy->setFixedSize(16, 6);
        frameLayout->addWidget(line.symbol, 0, Qt::AlignCenter);
        frameLayout->addWidget(line.busy, 0, Qt::AlignCenter);
        layout->addWidget(frame);
        layout->addWidget(new TokenLabel(line.name, DesignTokens::captionMono(), SystemColor::primary));
        layout->addWidget(new TokenLabel(QString::fromStdString(pod.namespaceName), DesignTokens::captionMono(),
                                         SystemColor::tertiary));
        layout->addStretch(1);
        line.detail = new TokenLabel(QString(), DesignTokens::caption(), SystemColor::secondary);
        layout->addWidget(line.detail);
        rows_->addWidget(line.line);
        lines_.push_back(line);
    }
    // The content's height has changed with the number of rows, so the area is fitted again.
    refitScrollArea(scroll_, podListHeight);
}

void DrainProgressView::showState(PodLine& line, const DrainRun::PodState& state)
{
    using Kind = DrainRun::PodState::Kind;
    // Starts empty on each call, so a pod that goes from blocked to evicted loses its waiting text
    // and orange colour.
    QString detail;
    SystemColor detailColor = SystemColor::secondary;
    switch (state.kind) {
    case Kind::pending: line.symbol->setSymbol("circle.dashed", SystemColor::tertiary); break;
    // No symbol is set because it is hidden below while the busy indicator shows.
    case Kind::evicting: break;
    case Kind::evicted: line.symbol->setSymbol("checkmark.circle.fill", SystemColor::green); break;
    case Kind::blockedByPDB:
        line.symbol->setSymbol("clock.badge.exclamationmark", SystemColor::orange);
        detail = QStringLiteral("waiting on PodDisruptionBudget");
        detailColor = SystemColor::orange;
        break;
    case Kind::failed:
        line.symbol->setSymbol("xmark.octagon.fill", SystemColor::red);
        detail = QString::fromStdString(state.message);
        detailColor = SystemColor::red;
        break;
    }
    // Exactly one of the two is visible in any state.
    line.symbol->setVisible(state.kind != Kind::evicting);
    line.busy->setVisible(state.kind == Kind::evicting);
    line.detail->setText(detail);
    // The tooltip repeats the text for the case where a long failure message doesn't fit the line.
    line.detail->setToolTip(detail);
    line.detail->setColor(detailColor);
    line.detail->setVisible(!detail.isEmpty());
    // Pod name and detail form one phrase, such as "web-0 waiting on PodDisruptionBudget"; without
    // detail it is the name alone.
    line.line->setAccessibleName(line.name + (detail.isEmpty() ? QString() : QLatin1Char(' ') + detail));
}

} // namespace dorvane::writes::ui
