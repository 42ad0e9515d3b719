/*
 * Runs a drain as coroutines that share one State with the DrainRun that started them. review()
 * spawns a read of the node and its pods. start() then copies that plan and the options into
 * execute(), which races drainSteps() against the deadline and turns its result or exception into
 * the final phase. Stages stop by throwing, progress travels through State's setters, and those
 * report to the owner's signal. A review has to succeed before start() will spawn anything, since
 * start() needs the client it leaves behind.
 */
#include "Dorvane/writes/DrainRun.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/JSONValue.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/writes/MutationService.h"
#include "Dorvane/writes/WriteAction.h"
#include "Platform/async/Deadline.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"

#include <algorithm>
#include <tuple>

namespace dorvane::writes {

namespace asio = boost::asio;
using client::JSONValue;
using Facts = NodeDrain::PodFacts;

// Held by shared_ptr from both the DrainRun and its coroutines, so a coroutine that resumes late
// still finds valid memory. The owner pointer is the part that can go away, and the destructor
// clears it.
struct DrainRun::State {
    DrainRun* owner = nullptr;
    std::string name;
    std::string uid;
    Phase phase = Phase::planning;
    NodeDrain::Options options;
    std::optional<std::string> planError;
    // Set by cancel() and put back only by review(), so a stopped plan cannot be started again
    // without a fresh review.
    bool canceled = false;
    std::vector<Facts> facts;
    std::map<std::string, PodState> progress;
    // Filled only when a review succeeds. start() compares the session's client with it, so a plan
    // read over one connection is not carried out over another.
    std::optional<client::DynamicClient> reviewedClient;
    std::optional<async::OwnedTasks::TaskId> execution;
    // The execution's body has begun: a task cancelled before that never runs, and so would
    // never end the phase it was started in.
    bool executionBegun = false;
    // Covers the whole of drainSteps(), from cordon to verification, and not each pod. With the
    // default 300 seconds and a 5 second poll interval there is time for at most about 60 passes.
    std::chrono::steady_clock::duration timeout;
    std::chrono::steady_clock::duration pollInterval;
    Hooks hooks;

    void notify()
    {
        if (owner)
            owner->changed();
    }
    // Silent when the phase is unchanged. Code that changes other fields beside the phase has to
    // call notify() itself.
    void setPhase(Phase next)
    {
        if (phase != next) {
            phase = next;
            notify();
        }
    }
    void setPlanError(std::optional<std::string> next)
    {
        if (planError != next) {
            planError = std::move(next);
            notify();
        }
    }
    // Adds the pod if it has no entry yet and notifies even when the state is the same, as it is
    // for a terminating pod seen again in each pass.
    void setProgress(const std::string& podUID, PodState next)
    {
        progress[podUID] = std::move(next);
        notify();
    }
};

namespace {

// The run's own stop: a message shown as it is, or the deadline.
class DrainStop : public std::runtime_error {
public:
    // Its text reaches the user unaltered from execute(), whereas other errors get a "Drain
    // incomplete" prefix there.
    explicit DrainStop(std::string_view message) : std::runtime_error(std::string(message)) {}
};

// Rethrows to look at the type, as an exception_ptr cannot be inspected directly. Only a
// system_error carrying operation_aborted counts; a DrainStop, for example, lands in the second
// handler and yields false.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return e.code() == asio::error::operation_aborted;
    } catch (...) {
        async::ignoreFailure("any other error is no cancellation");
    }
    return false;
}

// Every "check" of the stages: the task's cancellation, then the user's Stop. A plain function that
// callers hand the awaited cancellation state to.
void throwIfStopped(const asio::cancellation_state& cancellation, const DrainRun::State& state)
{
    if (async::isCancelled(cancellation) || state.canceled)
        throw boost::system::system_error(asio::error::operation_aborted);
}

// Guards against acting on a different machine that has taken the same name: the UID read now must
// equal the reviewed one, and a missing or non-string UID counts as replaced. The review passes
// false for requireCordoned because the node is not cordoned yet at that point.
asio::awaitable<void> checkNode(std::shared_ptr<DrainRun::State> state, client::DynamicClient client,
                                bool requireCordoned)
{
    const JSONValue node = co_await client.getDecoded<JSONValue>(MutationService::nodePath(state->name));
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        throw boost::system::system_error(asio::error::operation_aborted);
    const JSONValue* uid = node.path({"metadata", "uid"});
    if (!uid || !uid->string() || *uid->string() != state->uid)
        throw DrainStop(DrainRun::nodeReplacedText);
    if (requireCordoned) {
        // An absent field means the same as false here, so only an explicit true lets the drain go
        // on.
        const JSONValue* unschedulable = node.path({"spec", "unschedulable"});
        if (!unschedulable || !unschedulable->boolean() || !*unschedulable->boolean())
            throw DrainStop(DrainRun::notCordonedText);
    }
    co_return;
}

// Tells which pods the drain has to deal with, not which it may evict. With ignoreDaemonSets off,
// a DaemonSet pod stays in the list, so that the disposition check in confirmRefreshedPlan() gets
// to judge it.
bool inWorkList(const Facts& pod, const NodeDrain::Options& options)
{
    return !pod.isMirror && !(options.ignoreDaemonSets && pod.isDaemonSet);
}

// Compares the pods found after the cordon with the reviewed ones, in one direction only: a new or
// altered pod stops the drain, a vanished one does not. With A and B planned, finding only A marks
// B evicted and goes on, while finding A and C stops before the first eviction. Returns the fresh
// facts of the pods to work on.
asio::awaitable<std::vector<Facts>> confirmRefreshedPlan(std::shared_ptr<DrainRun::State> state,
                                                         client::DynamicClient client, std::vector<Facts> planned,
                                                         NodeDrain::Options options)
{
    auto refreshed = co_await NodeDrain::listPodsOnNode(client, state->name);
    throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
    // The pointers refer to elements of `planned`, which lives in this coroutine's frame and must
    // not be changed while the map is in use.
    std::map<std::string, const Facts*> plannedByUID;
    for (const auto& pod : planned)
        plannedByUID[pod.uid] = &pod;
    for (const auto& pod : refreshed) {
        auto found = plannedByUID.find(pod.uid);
        if (found == plannedByUID.end() || !found->second->sameRequirements(pod))
            throw DrainStop(DrainRun::podsChangedText);
    }
    std::vector<Facts> work;
    for (const auto& pod : refreshed)
        if (inWorkList(pod, options))
            work.push_back(pod);
    for (const auto& pod : work)
        if (NodeDrain::isBlocked(NodeDrain::disposition(pod, options)))
            throw DrainStop(DrainRun::refreshedBlockedText);
    for (const auto& pod : planned) {
        const bool stillThere = std::any_of(refreshed.begin(), refreshed.end(),
                                            [&](const Facts& other) { return other.uid == pod.uid; });
        // Only pods that start() entered as pending are marked. A skipped pod that vanished has no
        // entry and must not add to goneCount().
        if (state->progress.contains(pod.uid) && !stillThere)
            state->setProgress(pod.uid, {DrainRun::PodState::Kind::evicted, {}});
    }
    co_return work;
}

std::string evictionFailed(const std::string& message)
{
    return "Eviction failed: " + message + ". Reload and review before retrying.";
}

// Takes one pod one step further: reads it again, then marks it gone, keeps waiting or asks for
// its eviction. A pod put into `retry` comes back in the next pass; one left out is finished. A
// throw ends the whole drain, not just this pod.
asio::awaitable<void> settlePod(std::shared_ptr<DrainRun::State> state, client::DynamicClient client, Facts pass,
                                NodeDrain::Options options, std::vector<Facts>& retry)
{
    using Kind = DrainRun::PodState::Kind;
    throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
    std::optional<JSONValue> document;
    try {
        // The names are checked single segments; the client percent-encodes them.
        document = co_await client.getDecoded<JSONValue>(
            client::ApiPath("/api/v1").segment("namespaces").segment(pass.namespaceName).segment("pods")
                .segment(pass.name).text());
    } catch (const client::DynamicClientError& error) {
        // Only a plain 404 means that the pod is gone. Other errors say nothing about the pod and
        // go up to execute().
        if (error.kind() != client::DynamicClientError::Kind::httpStatus || error.code() != 404)
            throw;
    }
    if (!document) {
        state->setProgress(pass.uid, {Kind::evicted, {}});
        co_return;
    }
    throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
    const auto current = NodeDrain::podFacts(*document);
    if (!current)
        throw DrainStop(DrainRun::unverifiedPodText);
    // The name now belongs to another pod, as when a StatefulSet recreates one, so the planned pod
    // is gone. The newcomer is not evicted here; verifyDrained() decides about it if it is on this
    // node.
    if (current->uid != pass.uid) {
        state->setProgress(pass.uid, {Kind::evicted, {}});
        co_return;
    }
    if (!current->sameRequirements(pass))
        throw DrainStop(DrainRun::requirementsChangedText);
    auto entry = state->progress.find(current->uid);
    // An accepted eviction is not sent twice. From then on the pod is only read again until it
    // returns 404 or has a new UID. A pod blocked by its budget does not match here, so its
    // eviction is tried again.
    if (current->isTerminating || (entry != state->progress.end() && entry->second.kind == Kind::evicting)) {
        state->setProgress(current->uid, {Kind::evicting, {}});
        retry.push_back(*current);
        co_return;
    }
    if (state->hooks.beforeEviction)
        co_await state->hooks.beforeEviction(*current);
    throwIfStopped(co_await asio::this_coro::cancellation_state, *state);

    // The handlers only record what happened, because C++ does not allow co_await inside a catch
    // block and the stop check after them needs one.
    enum class Outcome { accepted, gone, conflict, budget, failed, cancelled };
    Outcome outcome = Outcome::failed;
    std::string message;
    try {
        // UID and resourceVersion come from the read just made, not from the plan, so the request
        // refers to the pod as last seen.
        co_await MutationService::evictPod(client, current->namespaceName, current->name, current->uid,
                                           current->resourceVersion, options.gracePeriodSeconds);
        outcome = Outcome::accepted;
    } catch (const client::DynamicClientError& error) {
        if (error.kind() == client::DynamicClientError::Kind::conflict) {
            outcome = Outcome::conflict;
        } else if (error.kind() == client::DynamicClientError::Kind::badURL) {
            message = "Bad URL for " + error.path();
        } else if (error.code() == 404) {
            outcome = Outcome::gone;
        } else {
            // 429 is taken as a refusal by the disruption budget, which may lift, so the pod is
            // retried. Remaining codes, such as 403 or 500, are final.
            outcome = error.code() == 429 ? Outcome::budget : Outcome::failed;
            message = NodeDrain::serverMessage(error.body());
        }
    } catch (...) {
        const auto error = std::current_exception();
        if (isCancellation(error))
            outcome = Outcome::cancelled;
        else
            message = writeErrorDescription(error);
    }
    if (outcome == Outcome::cancelled)
        throw boost::system::system_error(asio::error::operation_aborted);
    throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
    switch (outcome) {
    case Outcome::accepted:
        state->setProgress(current->uid, {Kind::evicting, {}});
        retry.push_back(*current);
        break;
    case Outcome::gone: state->setProgress(current->uid, {Kind::evicted, {}}); break;
    // Progress stays as it was. The next pass reads the pod again and so sends a newer
    // resourceVersion, if its requirements still match.
    case Outcome::conflict: retry.push_back(*current); break;
    case Outcome::budget:
        state->setProgress(current->uid, {Kind::blockedByPDB, message});
        retry.push_back(*current);
        break;
    case Outcome::failed:
        state->setProgress(current->uid, {Kind::failed, message});
        // One failed pod ends the drain, so the pods after it in this pass are not attempted.
        throw DrainStop(evictionFailed(message));
    case Outcome::cancelled: break;
    }
    co_return;
}

// Repeats passes until no pod asks for another. If A is gone, B is accepted and C is over budget,
// the next pass holds B and C: B is only watched, C is asked again. The loop has no limit of its
// own; the deadline, a stop or an error ends it. The node is checked before each pass, so an
// uncordon in between halts further evictions.
asio::awaitable<void> evictRemaining(std::shared_ptr<DrainRun::State> state, client::DynamicClient client,
                                     std::vector<Facts> pass, NodeDrain::Options options)
{
    for (;;) {
        throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
        co_await checkNode(state, client, true);
        std::vector<Facts> retry;
        for (const auto& pod : pass)
            co_await settlePod(state, client, pod, options, retry);
        if (retry.empty())
            co_return;
        co_await async::sleepFor(state->pollInterval);
        // The next pass carries the facts just read, so later requirement checks compare with the
        // latest read and not with the original plan.
        pass = std::move(retry);
    }
    co_return;
}

// Trusts a new listing over the recorded progress. A remaining pod is accepted only if the options
// leave it in place and it matches a reviewed pod: a planned mirror pod passes, but a DaemonSet
// pod that appeared during the drain does not.
asio::awaitable<void> verifyDrained(std::shared_ptr<DrainRun::State> state, client::DynamicClient client,
                                    std::vector<Facts> planned, NodeDrain::Options options)
{
    if (state->hooks.beforeVerification)
        co_await state->hooks.beforeVerification();
    throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
    const auto remaining = co_await NodeDrain::listPodsOnNode(client, state->name);
    throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
    co_await checkNode(state, client, true);
    for (const auto& pod : remaining) {
        const bool leftByPlan = pod.isMirror || (pod.isDaemonSet && options.ignoreDaemonSets);
        const bool planned_ = std::any_of(planned.begin(), planned.end(),
                                          [&](const Facts& other) { return other.sameRequirements(pod); });
        if (!leftByPlan || !planned_)
            throw DrainStop(DrainRun::podsRemainText);
    }
    co_return;
}

// The order matters: the cordon comes before the second listing, so that the listing is not
// outdated by ordinary scheduling, and the identity test comes before the cordon, the first write.
asio::awaitable<bool> drainSteps(std::shared_ptr<DrainRun::State> state, client::DynamicClient client,
                                 std::vector<Facts> planned, NodeDrain::Options options)
{
    throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
    MutationService::requireIdentity(state->uid);
    co_await MutationService::cordon(client, state->name, state->uid, true);
    throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
    if (state->hooks.afterCordon) {
        co_await state->hooks.afterCordon();
        throwIfStopped(co_await asio::this_coro::cancellation_state, *state);
    }
    // Passes a copy, since verifyDrained() still needs the full plan, including the skipped pods
    // that `work` leaves out.
    auto work = co_await confirmRefreshedPlan(state, client, planned, options);
    if (!work.empty())
        co_await evictRemaining(state, client, std::move(work), options);
    co_await verifyDrained(state, client, std::move(planned), options);
    co_return true;
}

// The only place where a drain that has begun gets its final phase. Errors end here and do not
// leave the task.
asio::awaitable<void> execute(std::shared_ptr<DrainRun::State> state, client::DynamicClient client,
                              std::vector<Facts> planned, NodeDrain::Options options)
{
    state->executionBegun = true;
    std::exception_ptr failure;
    bool timedOut = false;
    try {
        co_await async::withDeadline(drainSteps(state, client, std::move(planned), options), state->timeout);
    } catch (const async::DeadlineExceeded&) {
        timedOut = true;
    } catch (...) {
        failure = std::current_exception();
    }
    const bool taskCancelled = async::isCancelled(co_await asio::this_coro::cancellation_state);
    // Cleared before the phase is set, so that observers told of the end already see isExecuting()
    // as false.
    state->execution.reset();
    if (timedOut) {
        // The error is set before the phase, so whoever reacts to the new phase finds its
        // explanation in place.
        state->setPlanError(std::string(DrainRun::timedOutText));
        state->setPhase(state->canceled ? DrainRun::Phase::cancelled : DrainRun::Phase::timedOut);
    } else if (!failure) {
        // A stop that arrives too late to interrupt the last step still counts, and the run is
        // reported as cancelled even though the steps finished.
        state->setPhase(taskCancelled || state->canceled ? DrainRun::Phase::cancelled : DrainRun::Phase::complete);
    } else if (state->canceled || taskCancelled || isCancellation(failure)) {
        state->setPhase(DrainRun::Phase::cancelled);
    } else {
        try {
            std::rethrow_exception(failure);
        } catch (const DrainStop& stop) {
            state->setPlanError(std::string(stop.what()));
        } catch (...) {
            state->setPlanError("Drain incomplete: " + writeErrorDescription(failure) +
                                ". Reload and review before retrying.");
        }
        state->setPhase(DrainRun::Phase::incomplete);
    }
    state->notify();
    co_return;
}

// Loads the plan and ends in the planned phase on failure too, with planError set. start() refuses
// such a plan, both for the error and because reviewedClient is still empty.
asio::awaitable<void> runReview(std::shared_ptr<DrainRun::State> state, client::DynamicClient client)
{
    try {
        MutationService::requireIdentity(state->uid);
        co_await checkNode(state, client, false);
        state->facts = co_await NodeDrain::listPodsOnNode(client, state->name);
        state->notify();
        if (async::isCancelled(co_await asio::this_coro::cancellation_state))
            throw boost::system::system_error(asio::error::operation_aborted);
        state->reviewedClient = client;
        state->setPhase(DrainRun::Phase::planned);
        state->notify();
    } catch (...) {
        const auto error = std::current_exception();
        std::string message;
        try {
            std::rethrow_exception(error);
        } catch (const DrainStop& stop) {
            message = stop.what();
        } catch (...) {
            message = writeErrorDescription(error);
        }
        state->setPlanError("Couldn't review drain: " + message);
        state->setPhase(DrainRun::Phase::planned);
    }
    co_return;
}

} // namespace

DrainRun::DrainRun(std::string name, std::string uid, std::chrono::steady_clock::duration timeout,
                   std::chrono::steady_clock::duration pollInterval, Hooks hooks)
    : state_(std::make_shared<State>()), tasks_(async::mainExecutor())
{
    state_->owner = this;
    state_->name = std::move(name);
    state_->uid = std::move(uid);
    state_->timeout = timeout;
    state_->pollInterval = pollInterval;
    state_->hooks = std::move(hooks);
}

// Runs before the members are destroyed, so a task that ends while tasks_ is torn down finds no
// owner to notify.
DrainRun::~DrainRun() { state_->owner = nullptr; }

const std::string& DrainRun::name() const { return state_->name; }
const std::string& DrainRun::uid() const { return state_->uid; }
DrainRun::Phase DrainRun::phase() const { return state_->phase; }
const NodeDrain::Options& DrainRun::options() const { return state_->options; }
const std::optional<std::string>& DrainRun::planError() const { return state_->planError; }
bool DrainRun::canceled() const { return state_->canceled; }
const std::vector<NodeDrain::PodFacts>& DrainRun::facts() const { return state_->facts; }
const std::map<std::string, DrainRun::PodState>& DrainRun::progress() const { return state_->progress; }
const std::optional<client::DynamicClient>& DrainRun::reviewedClient() const { return state_->reviewedClient; }
bool DrainRun::isExecuting() const { return state_->execution.has_value(); }

// Changes how the plan is classified at once, but not a drain already running, which works on the
// copy start() gave it.
void DrainRun::setOptions(NodeDrain::Options options)
{
    if (state_->options == options)
        return;
    state_->options = options;
    changed();
}

// Computed afresh on each call from the facts and current options, so there is no cached result to
// keep in step. Rows are ordered by namespace, then name: a/z comes before b/a.
std::vector<DrainRun::Row> DrainRun::podDispositions() const
{
    std::vector<Facts> sorted = state_->facts;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Facts& a, const Facts& b) {
        return std::tie(a.namespaceName, a.name) < std::tie(b.namespaceName, b.name);
    });
    std::vector<Row> rows;
    for (auto& pod : sorted) {
        // Has to be taken before the next line moves the pod's contents into the row.
        const auto disposition = NodeDrain::disposition(pod, state_->options);
        rows.push_back({std::move(pod), disposition});
    }
    return rows;
}

std::vector<NodeDrain::PodFacts> DrainRun::podsToDrain() const
{
    std::vector<Facts> pods;
    for (const auto& row : podDispositions())
        if (NodeDrain::drains(row.disposition))
            pods.push_back(row.facts);
    return pods;
}

std::vector<DrainRun::Row> DrainRun::blockedPods() const
{
    std::vector<Row> rows;
    for (auto& row : podDispositions())
        if (NodeDrain::isBlocked(row.disposition))
            rows.push_back(std::move(row));
    return rows;
}

int DrainRun::skippedCount() const
{
    int count = 0;
    for (const auto& row : podDispositions())
        count += NodeDrain::isSkipped(row.disposition);
    return count;
}

// Each comparison adds 0 or 1, so a row raises at most one of the counters.
DrainRun::BlockedCounts DrainRun::blockedCounts() const
{
    BlockedCounts counts;
    for (const auto& row : podDispositions()) {
        counts.daemonSet += row.disposition == NodeDrain::Disposition::blockedDaemonSet;
        counts.emptyDir += row.disposition == NodeDrain::Disposition::blockedEmptyDir;
        counts.unmanaged += row.disposition == NodeDrain::Disposition::blockedUnmanaged;
    }
    return counts;
}

namespace {

int countStates(const std::map<std::string, DrainRun::PodState>& progress, DrainRun::PodState::Kind kind)
{
    return int(std::count_if(progress.begin(), progress.end(), [kind](const auto& entry) { return entry.second.kind == kind; }));
}

} // namespace

// Includes pods that were already missing or replaced when the drain reached them, not just those
// it evicted itself.
int DrainRun::goneCount() const { return countStates(state_->progress, PodState::Kind::evicted); }
// Reflects each pod's latest answer, so the number falls again once a retried eviction is
// accepted.
int DrainRun::waitingOnPDBCount() const { return countStates(state_->progress, PodState::Kind::blockedByPDB); }
int DrainRun::failedCount() const { return countStates(state_->progress, PodState::Kind::failed); }

void DrainRun::review(const ClusterSession& session)
{
    // A running drain is never replaced by a new plan, with or without a connection.
    if (state_->phase == Phase::draining)
        return;
    const auto& client = session.dynamicClient();
    if (!client) {
        state_->setPlanError(std::string(noConnectionText));
        state_->setPhase(Phase::planned);
        return;
    }
    // Fields are written directly and announced once, so observers do not see a half-cleared plan.
    // The old client goes too, which keeps start() from using it before the new review succeeds.
    state_->phase = Phase::planning;
    state_->canceled = false;
    state_->planError.reset();
    state_->facts.clear();
    state_->progress.clear();
    state_->reviewedClient.reset();
    changed();
    tasks_.spawn(runReview(state_, *client), "drain review");
}

void DrainRun::start(const ClusterSession& session)
{
    const auto& client = session.dynamicClient();
    // The connection is tested before the plan's own state, so a changed client gives a message
    // where the refusals below return silently.
    if (!client || !state_->reviewedClient || !isSameClient(client, state_->reviewedClient)) {
        state_->setPlanError(std::string(connectionChangedText));
        state_->setPhase(Phase::incomplete);
        return;
    }
    if (state_->phase != Phase::planned || state_->canceled || state_->planError || !blockedPods().empty())
        return;
    const NodeDrain::Options options = state_->options;
    const std::vector<Facts> planned = state_->facts;
    // Only pods to be drained get an entry. Skipped ones stay out of the map and hence out of the
    // counts taken from it.
    state_->progress.clear();
    for (const auto& pod : podsToDrain())
        state_->progress[pod.uid] = PodState{};
    state_->phase = Phase::draining;
    // A value left true by an earlier drain would let cancel() cancel the new task before its body
    // runs, and the phase would then stay at draining.
    state_->executionBegun = false;
    state_->execution = tasks_.spawn(execute(state_, *client, planned, options), "drain");
    changed();
}

// Only asks for the stop. The phase remains draining until execute() has unwound and set it.
// Without a running drain the flag alone remains, and start() refuses until the next review.
void DrainRun::cancel()
{
    if (!state_->canceled) {
        state_->canceled = true;
        changed();
    }
    // Before its first turn the run stops at its first check, by the flag, and still ends cancelled.
    if (state_->execution && state_->executionBegun)
        tasks_.cancel(*state_->execution);
}

} // namespace dorvane::writes
