#include "Dorvane/detector/FinalizerStripReview.h"

#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/detector/StuckDeletePaneContent.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"

namespace dorvane::detector {
namespace {

boost::asio::awaitable<writes::MutationService::Warnings> stripThenSweep(client::DynamicClient client,
                                                                        StuckObject object,
                                                                        std::vector<std::string> remaining,
                                                                        std::weak_ptr<StuckDeleteModel> model)
{
    auto warnings = co_await writes::MutationService::removeFinalizers(std::move(client), object.kind,
                                                                       object.namespaceName, object.name,
                                                                       std::move(remaining), object.id,
                                                                       object.resourceVersion);
    // With warnings the form stays to show them, and sweeps when it is closed.
    if (warnings.empty())
        if (auto sweeping = model.lock())
            sweeping->startScan();
    co_return warnings;
}

} // namespace

FinalizerStripReview::FinalizerStripReview(std::shared_ptr<StuckDeleteModel> model, StuckObject object)
    : model_(std::move(model)), object_(std::move(object)), strip_(model_->session())
{
    connections_.emplace_back(strip_.changed.connect([this] { followOutcome(); }));
    connections_.emplace_back(model_->session()->safetyLevelChanged.connect([this] { changed(); }));
    connections_.emplace_back(model_->session()->dynamicClientChanged.connect([this] { changed(); }));
}

FinalizerStripReview::~FinalizerStripReview() = default;

const std::shared_ptr<ClusterSession>& FinalizerStripReview::session() const { return model_->session(); }

FinalizerStripReview::Phase FinalizerStripReview::phase() const
{
    switch (strip_.outcome().kind()) {
    case writes::WriteOutcome::Kind::idle:
        return Phase::form;
    case writes::WriteOutcome::Kind::inFlight:
        return Phase::stripping;
    case writes::WriteOutcome::Kind::succeeded:
        return Phase::done;
    case writes::WriteOutcome::Kind::failed:
        return Phase::failed;
    }
    return Phase::form;
}

void FinalizerStripReview::setSelected(const std::string& finalizer, bool selected)
{
    const bool changedNow = selected ? selected_.insert(finalizer).second : selected_.erase(finalizer) > 0;
    if (changedNow)
        changed();
}

void FinalizerStripReview::setTypedName(std::string name)
{
    if (typedName_ == name)
        return;
    typedName_ = std::move(name);
    changed();
}

void FinalizerStripReview::setAcknowledgedRisk(bool acknowledged)
{
    if (acknowledgedRisk_ == acknowledged)
        return;
    acknowledgedRisk_ = acknowledged;
    changed();
}

std::vector<std::string> FinalizerStripReview::remainingFinalizers() const
{
    std::vector<std::string> remaining;
    for (const auto& finalizer : object_.finalizers)
        if (!selected_.contains(finalizer))
            remaining.push_back(finalizer);
    return remaining;
}

std::string FinalizerStripReview::removeTitle() const
{
    if (selected_.empty())
        return "Remove finalizers";
    return "Remove " + counted(static_cast<std::int64_t>(selected_.size()), "finalizer");
}

std::string FinalizerStripReview::selectionSummary() const
{
    if (selected_.empty())
        return "Tick a finalizer to remove it.";
    const auto remaining = remainingFinalizers();
    if (remaining.empty())
        return "All metadata finalizers will be cleared. This permits deletion without their cleanup; completion is "
               "not guaranteed immediately.";
    return std::to_string(selected_.size()) + " removed, " + std::to_string(remaining.size()) +
           " will remain (the object stays terminating until those clear).";
}

bool FinalizerStripReview::needsTypedName() const { return model_->session()->safetyLevel() == SafetyLevel::guarded; }

bool FinalizerStripReview::isRemoveDisabled() const
{
    if (phase() != Phase::form || object_.id.empty() || !object_.resourceVersion || object_.resourceVersion->empty() ||
        !acknowledgedRisk_)
        return true;
    if (!writes::isSameClient(model_->session()->dynamicClient(), object_.sourceClient) || selected_.empty())
        return true;
    return needsTypedName() && typedName_ != object_.name;
}

std::string FinalizerStripReview::commandText() const
{
    const auto body = writes::MutationService::finalizerRemovalPatch(remainingFinalizers(), object_.id,
                                                                      object_.resourceVersion.value_or(""));
    return writes::MutationService::jsonPatchCommand(object_.kind, object_.namespaceName, object_.name, body);
}

std::string FinalizerStripReview::shownCommandText() const
{
    return selected_.empty() ? std::string(noSelectionCommandText) : commandText();
}

void FinalizerStripReview::strip()
{
    // The identity test is made here, on the main thread, just before the request is built.
    if (isRemoveDisabled())
        return;
    std::weak_ptr<StuckDeleteModel> model = model_;
    strip_.start("Strip failed: ", [model, target = object_, remaining = remainingFinalizers()](client::DynamicClient client) {
        return stripThenSweep(std::move(client), target, remaining, model);
    });
}

void FinalizerStripReview::closeAndRescan()
{
    closeRequested();
    model_->startScan();
}

void FinalizerStripReview::followOutcome()
{
    const auto now = strip_.outcome().kind();
    const bool ended = lastOutcome_ == writes::WriteOutcome::Kind::inFlight && now != lastOutcome_;
    lastOutcome_ = now;
    if (ended && now == writes::WriteOutcome::Kind::failed) {
        // The user has to review again from the start.
        selected_.clear();
        typedName_.clear();
        acknowledgedRisk_ = false;
    }
    changed();
    if (ended && now == writes::WriteOutcome::Kind::succeeded && strip_.outcome().warnings().empty())
        closeRequested();
}

} // namespace dorvane::detector
