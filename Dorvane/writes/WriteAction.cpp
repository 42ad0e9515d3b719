#include "Dorvane/writes/WriteAction.h"

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/MainExecutor.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace dorvane::writes {

namespace asio = boost::asio;

bool isSameClient(const std::optional<client::DynamicClient>& a, const std::optional<client::DynamicClient>& b)
{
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
    WriteAction* owner = nullptr;
    bool busy = false;
    std::optional<std::string> error;
    MutationService::Warnings warnings;
};

namespace {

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
    auto state = weak.lock();
    if (!state)
        co_return;
    state->busy = false;
    if (failure)
        state->error = std::move(failure);
    else
        state->warnings = std::move(*warnings);
    if (state->owner)
        state->owner->changed();
    co_return;
}

} // namespace

WriteAction::WriteAction(std::shared_ptr<ClusterSession> session)
    : session_(std::move(session)), state_(std::make_shared<State>())
{
    state_->owner = this;
}

WriteAction::~WriteAction() { state_->owner = nullptr; }

bool WriteAction::start(std::string failurePrefix, Operation operation)
{
    if (state_->busy || !session_)
        return false;
    const auto& client = session_->dynamicClient();
    if (!client)
        return false;
    state_->busy = true;
    state_->error.reset();
    state_->warnings.clear();
    changed();
    asio::co_spawn(async::mainExecutor(),
                   runWrite(state_, std::move(failurePrefix), std::move(operation), *client), asio::detached);
    return true;
}

bool WriteAction::isBusy() const { return state_->busy; }
const std::optional<std::string>& WriteAction::error() const { return state_->error; }
const MutationService::Warnings& WriteAction::warnings() const { return state_->warnings; }

void WriteAction::dismissWarnings()
{
    if (state_->warnings.empty())
        return;
    state_->warnings.clear();
    changed();
}

} // namespace dorvane::writes
