#include "Dorvane/writes/DeleteReview.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/WriteAction.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunToCompletion.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace dorvane::writes {

namespace asio = boost::asio;

struct DeleteReview::State {
    async::WeakOwner<DeleteReview> owner;
    std::optional<client::DynamicClient> reviewedClient;
    PropagationPolicy propagation = PropagationPolicy::background;
    bool overrideGrace = false;
    int graceSeconds = 0;
    Phase phase;
    std::optional<CascadePreview::Result> cascade;
    bool cascadeScanning = false;
    std::string typedName;
};

bool DeleteReview::isNamespacesKind(const client::ResourceKind& kind)
{
    return kind.group.empty() && kind.resource == "namespaces";
}

bool DeleteReview::dependentsScanApplies(const client::ResourceKind& kind,
                                         const std::optional<std::string>& namespaceName,
                                         const std::optional<std::string>& uid)
{
    return !isNamespacesKind(kind) && namespaceName && uid;
}

bool DeleteReview::requiresTypedName(SafetyLevel level, const std::optional<std::string>& namespaceName,
                                     const std::optional<CascadePreview::Result>& cascade)
{
    if (level != SafetyLevel::guarded)
        return false;
    return !namespaceName || !cascade || cascade->mayHaveDependents();
}

bool DeleteReview::typedNameMatches(std::string_view typed, std::string_view name)
{
    if (typed == name)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return false;
    const auto a = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(typed.data(), int(typed.size()))), status);
    const auto b = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int(name.size()))), status);
    return U_SUCCESS(status) && a == b;
}

std::string DeleteReview::propagationHelp(PropagationPolicy policy)
{
    switch (policy) {
    case PropagationPolicy::foreground: return "Delete dependents first, then this object.";
    case PropagationPolicy::orphan: return "Keep dependents; clear their owner reference.";
    case PropagationPolicy::background: break;
    }
    return "Delete now; the server reaps dependents in the background.";
}

std::string DeleteReview::graceText(bool overrideGrace, int seconds)
{
    if (!overrideGrace)
        return "Uses the server default (30 s for pods, immediate for most others).";
    if (seconds == 0)
        return "0 seconds deletes immediately (force) \u2014 skips graceful shutdown.";
    return "The object gets " + std::to_string(seconds) + " seconds to shut down.";
}

std::string DeleteReview::dependentsSummary(bool scanning, const std::optional<CascadePreview::Result>& cascade,
                                            PropagationPolicy policy)
{
    if (scanning)
        return "Checking dependents\u2026";
    if (!cascade)
        return {};
    const std::int64_t total = cascade->total();
    if (!cascade->failedKinds.empty()) {
        std::string kinds;
        for (const auto& kind : cascade->failedKinds)
            kinds += (kinds.empty() ? "" : ", ") + kind;
        return "Dependents unknown: some kinds could not be checked (" + kinds + "). " + std::to_string(total) +
               " found so far.";
    }
    if (total > 0) {
        std::string text = std::to_string(total) + " dependent object" + (total == 1 ? "" : "s") + " " +
                           (policy == PropagationPolicy::orphan ? "will be orphaned" : "will be deleted") + ":";
        return text;
    }
    return "No direct dependents found among checked kinds.";
}

DeleteReview::DeleteReview(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                           std::optional<std::string> namespaceName, std::string name, std::optional<std::string> uid)
    : session_(std::move(session)), kind_(std::move(kind)), namespace_(std::move(namespaceName)), name_(std::move(name)),
      uid_(std::move(uid)), state_(std::make_shared<State>()), tasks_(async::mainExecutor())
{
    state_->owner = anchor_.handle();
    state_->reviewedClient = session_->dynamicClient();
}

DeleteReview::~DeleteReview() = default;

DeleteReview::PropagationPolicy DeleteReview::propagation() const { return state_->propagation; }
bool DeleteReview::overrideGrace() const { return state_->overrideGrace; }
int DeleteReview::graceSeconds() const { return state_->graceSeconds; }
const DeleteReview::Phase& DeleteReview::phase() const { return state_->phase; }
const std::optional<CascadePreview::Result>& DeleteReview::cascade() const { return state_->cascade; }
bool DeleteReview::cascadeScanning() const { return state_->cascadeScanning; }
const std::string& DeleteReview::typedName() const { return state_->typedName; }

void DeleteReview::setPropagation(PropagationPolicy policy)
{
    state_->propagation = policy;
    changed();
}

void DeleteReview::setOverrideGrace(bool on)
{
    state_->overrideGrace = on;
    changed();
}

void DeleteReview::setGraceSeconds(int seconds)
{
    state_->graceSeconds = std::clamp(seconds, 0, maximumGraceSeconds);
    changed();
}

void DeleteReview::setTypedName(std::string typed)
{
    state_->typedName = std::move(typed);
    changed();
}

bool DeleteReview::dependentsScanApplies() const { return dependentsScanApplies(kind_, namespace_, uid_); }

bool DeleteReview::requiresTypedName() const
{
    return requiresTypedName(session_->safetyLevel(), namespace_, state_->cascade);
}

bool DeleteReview::isAwaitingScan() const
{
    return session_->safetyLevel() == SafetyLevel::guarded && dependentsScanApplies() && !state_->cascade;
}

bool DeleteReview::connectionChanged() const { return !isSameClient(state_->reviewedClient, session_->dynamicClient()); }

bool DeleteReview::isDeleteDisabled() const
{
    if (state_->phase.kind == Phase::Kind::deleting)
        return true;
    if (!uid_ || uid_->empty())
        return true;
    if (connectionChanged())
        return true;
    if (isAwaitingScan())
        return true;
    return requiresTypedName() && !typedNameMatches(state_->typedName, name_);
}

std::string DeleteReview::kubectlCommand() const
{
    std::optional<std::int64_t> grace;
    if (state_->overrideGrace)
        grace = state_->graceSeconds;
    return MutationService::deleteCommand(kind_, namespace_, name_, state_->propagation, grace);
}

std::string DeleteReview::title() const { return "Delete " + kind_.kind + "?"; }

std::string DeleteReview::identityLine() const
{
    return kind_.apiVersion() + (namespace_ ? " \u00b7 " + *namespace_ : std::string());
}

std::string DeleteReview::typedNamePrompt() const
{
    return namespace_ ? "Dependents exist or are unknown. Type its name to confirm."
                      : "This is a cluster-scoped object. Type its name to confirm.";
}

std::string DeleteReview::typedNamePlaceholder() const { return "Type \u201c" + name_ + "\u201d to confirm"; }

namespace {

asio::awaitable<void> runScan(std::weak_ptr<DeleteReview::State> weak, std::vector<client::ResourceKind> catalog,
                              std::string namespaceName, std::string uid, client::DynamicClient client)
{
    auto count = [namespaceName, uid, client](client::ResourceKind kind) {
        return CascadePreview::countDependents(std::move(kind), namespaceName, uid, client);
    };
    CascadePreview::Result result = co_await CascadePreview::scan(std::move(catalog), count);
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        co_return;
    auto state = weak.lock();
    if (!state)
        co_return;
    state->cascade = std::move(result);
    state->cascadeScanning = false;
    if (auto owner = state->owner.lock())
        owner->changed();
    co_return;
}

asio::awaitable<void> runDelete(std::weak_ptr<DeleteReview::State> weak, client::DynamicClient client,
                                client::ResourceKind kind, std::optional<std::string> namespaceName, std::string name,
                                std::optional<std::string> uid, MutationService::PropagationPolicy policy,
                                std::optional<std::int64_t> grace)
{
    std::optional<MutationService::Warnings> warnings;
    std::optional<std::string> failure;
    try {
        warnings = co_await MutationService::deleteObject(client, kind, namespaceName, name, uid, policy, grace);
    } catch (...) {
        failure = writeErrorDescription(std::current_exception());
    }
    auto state = weak.lock();
    if (!state)
        co_return;
    auto owner = state->owner.lock();
    if (failure) {
        state->phase = {DeleteReview::Phase::Kind::failed, {}, *failure};
    } else if (!warnings->empty()) {
        state->phase = {DeleteReview::Phase::Kind::done, std::move(*warnings), {}};
    } else {
        state->phase = {};
        if (owner)
            owner->closeRequested();
        co_return;
    }
    if (owner)
        owner->changed();
    co_return;
}

} // namespace

void DeleteReview::scanDependents(bool owned)
{
    if (!dependentsScanApplies() || !state_->reviewedClient || connectionChanged())
        return;
    state_->cascadeScanning = true;
    changed();
    auto task = runScan(state_, session_->catalog(), *namespace_, *uid_, *state_->reviewedClient);
    if (owned)
        tasks_.spawn(std::move(task), "dependents scan");
    else
        async::runToCompletion(async::mainExecutor(), std::move(task), "dependents scan");
}

void DeleteReview::performDelete()
{
    if (isDeleteDisabled() || !state_->reviewedClient || connectionChanged())
        return;
    state_->phase = {Phase::Kind::deleting, {}, {}};
    changed();
    std::optional<std::int64_t> grace;
    if (state_->overrideGrace)
        grace = state_->graceSeconds;
    async::runToCompletion(
        async::mainExecutor(),
        runDelete(state_, *state_->reviewedClient, kind_, namespace_, name_, uid_, state_->propagation, grace), "delete");
}

} // namespace dorvane::writes
