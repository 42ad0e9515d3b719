/*
 * Runs a write as a coroutine that holds its target state weakly, so the write neither keeps the
 * control alive nor needs it at the end. start() puts the outcome in flight, emits changed and
 * launches runWrite; runWrite awaits the operation, turns a throw into text, then stores the final
 * outcome and emits changed again.
 */
#include "Dorvane/writes/WriteAction.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunToCompletion.h"


namespace dorvane::writes {

namespace asio = boost::asio;

bool isSameClient(const std::optional<client::DynamicClient>& a, const std::optional<client::DynamicClient>& b)
{
    // Both absent gives true, one absent gives false; past this check both can be dereferenced.
    if (!a || !b)
        return !a && !b;
    // Every copy of a client refers to one shared configuration, which lives as long as any copy.
    return &a->config() == &b->config();
}

std::string writeErrorDescription(const std::exception_ptr& error)
{
    return client::exceptionText(error);
}

struct WriteAction::State {
    async::WeakOwner<WriteAction> owner;
    WriteOutcome outcome;
};

namespace {

// Parameters are taken by value because the coroutine's frame must own them across the suspension,
// after start() has returned.
asio::awaitable<void> runWrite(std::weak_ptr<WriteAction::State> weak, std::string failurePrefix,
                               WriteAction::Operation operation, client::DynamicClient client)
{
    std::optional<MutationService::Warnings> warnings;
    std::optional<std::string> failure;
    try {
        warnings = co_await operation(std::move(client));
    } catch (...) {
        failure = failurePrefix + writeErrorDescription(std::current_exception());
    }
    // Locked after the await, not before, so that a running write does not extend the state's
    // life; if the state is gone, the result is dropped.
    auto state = weak.lock();
    if (!state)
        co_return;
    // Exactly one of the two optionals is set here: failure after a throw, warnings otherwise.
    state->outcome = failure ? WriteOutcome::failed(std::move(*failure)) : WriteOutcome::succeeded(std::move(*warnings));
    if (auto owner = state->owner.lock())
        owner->changed();
    co_return;
}

} // namespace

WriteAction::WriteAction(std::shared_ptr<ClusterSession> session)
    : session_(std::move(session)), state_(std::make_shared<State>())
{
    state_->owner = anchor_.handle();
}

WriteAction::~WriteAction() = default;

bool WriteAction::start(std::string failurePrefix, Operation operation)
{
    if (state_->outcome.isInFlight() || !session_)
        return false;
    const auto& client = session_->dynamicClient();
    if (!client)
        return false;
    // Set before the signal and the launch, so a listener already sees the control as busy and a
    // nested start() returns false.
    state_->outcome = WriteOutcome::inFlight();
    changed();
    async::runToCompletion(async::mainExecutor(), runWrite(state_, std::move(failurePrefix), std::move(operation), *client),
                           "write");
    return true;
}

bool WriteAction::isBusy() const { return state_->outcome.isInFlight(); }
const WriteOutcome& WriteAction::outcome() const { return state_->outcome; }

void WriteAction::dismissWarnings()
{
    if (state_->outcome.dismissWarnings())
        changed();
}

} // namespace dorvane::writes
