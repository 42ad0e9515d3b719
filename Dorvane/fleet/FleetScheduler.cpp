#include "Dorvane/fleet/FleetScheduler.h"

#include "Platform/async/FailureLog.h"
#include "Platform/async/WeakOwner.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <utility>

namespace dorvane::fleet {

// Hands a probe's end back to the scheduler, posted so that it never runs inside a scheduler
// operation (a cancellation may end a task at once). It travels in the probe task's frame, so the
// slot is freed however the task ends, also when it was cancelled before it began.
class FleetScheduler::Completion {
public:
    Completion(async::WeakOwner<FleetScheduler> owner, Token token, std::string name, boost::asio::any_io_executor executor)
        : owner_(std::move(owner)), token_(token), name_(std::move(name)), executor_(std::move(executor))
    {
    }
    Completion(Completion&& other) noexcept
        : owner_(std::move(other.owner_)), token_(other.token_), name_(std::move(other.name_)),
          executor_(std::move(other.executor_)), outcome(std::move(other.outcome)), armed_(std::exchange(other.armed_, false))
    {
    }
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    Completion& operator=(Completion&&) = delete;
    ~Completion()
    {
        if (!armed_)
            return;
        boost::asio::post(executor_, [owner = std::move(owner_), token = token_, name = std::move(name_),
                                      outcome = std::move(outcome)] {
            if (auto self = owner.lock())
                self->complete(token, name, outcome);
        });
    }

private:
    async::WeakOwner<FleetScheduler> owner_;
    Token token_;
    std::string name_;
    boost::asio::any_io_executor executor_;

public:
    std::optional<FleetProbe::Outcome> outcome;

private:
    bool armed_ = true;
};

std::shared_ptr<FleetScheduler> FleetScheduler::create(Prepare prepare, Probe probe, OnResult onResult,
                                                       boost::asio::any_io_executor executor)
{
    return std::make_shared<FleetScheduler>(std::move(prepare), std::move(probe), std::move(onResult), std::move(executor));
}

FleetScheduler::FleetScheduler(Prepare prepare, Probe probe, OnResult onResult, boost::asio::any_io_executor executor)
    : prepare_(std::move(prepare)), probe_(std::move(probe)), onResult_(std::move(onResult)), executor_(executor),
      tasks_(executor)
{
}

void FleetScheduler::cancel(Running& running)
{
    running.cancelled = true;
    tasks_.cancel(running.task);
}

void FleetScheduler::schedule(const std::vector<std::string>& names)
{
    for (auto& [token, running] : occupied_)
        cancel(running);
    wanted_.clear();
    pending_.clear();
    for (const auto& name : names) {
        if (wanted_.emplace(name, nextToken_).second) {
            ++nextToken_;
            pending_.push_back(name);
        }
    }
    pump();
}

void FleetScheduler::reprobe(const std::string& name)
{
    for (auto& [token, running] : occupied_)
        if (running.name == name)
            cancel(running);
    wanted_[name] = freshToken();
    std::erase(pending_, name);
    pending_.push_back(name);
    pump();
}

void FleetScheduler::retain(const std::set<std::string>& names)
{
    for (auto& [token, running] : occupied_)
        if (!names.contains(running.name))
            cancel(running);
    std::erase_if(wanted_, [&](const auto& entry) { return !names.contains(entry.first); });
    std::erase_if(pending_, [&](const std::string& name) { return !names.contains(name); });
    pump();
}

void FleetScheduler::stop()
{
    for (auto& [token, running] : occupied_)
        cancel(running);
    wanted_.clear();
    pending_.clear();
}

void FleetScheduler::pump()
{
    while (occupied_.size() < std::size_t(limit)) {
        const auto next = std::find_if(pending_.begin(), pending_.end(), [&](const std::string& name) {
            return std::none_of(occupied_.begin(), occupied_.end(), [&](const auto& entry) { return entry.second.name == name; });
        });
        if (next == pending_.end())
            return;
        const std::string name = *next;
        pending_.erase(next);
        const auto wanted = wanted_.find(name);
        if (wanted == wanted_.end())
            continue;
        const Token token = wanted->second;
        auto config = prepare_(name);
        if (!config) {
            // prepare may have changed what is wanted; report only what still is.
            const auto still = wanted_.find(name);
            if (still != wanted_.end() && still->second == token)
                onResult_(name, FleetProbe::Unreachable::of(FleetProbe::Unreachable::Kind::config));
            continue;
        }
        Completion completion(async::WeakOwner<FleetScheduler>(weak_from_this()), token, name, executor_);
        const auto task = tasks_.spawn(runProbe(std::move(completion), probe_, name, std::move(*config)), "fleet probe");
        occupied_.emplace(token, Running{name, task, false});
    }
}

boost::asio::awaitable<void> FleetScheduler::runProbe(Completion completion, Probe probe, std::string name,
                                                      kube::ClientConfiguration config)
{
    try {
        completion.outcome = co_await probe(std::move(name), std::move(config));
    } catch (...) {
        async::ignoreFailure("a probe that ends without an outcome only frees its slot");
    }
}

void FleetScheduler::complete(Token token, const std::string& name, const std::optional<FleetProbe::Outcome>& outcome)
{
    const auto found = occupied_.find(token);
    if (found == occupied_.end())
        return;
    const bool cancelled = found->second.cancelled;
    occupied_.erase(found);
    const auto wanted = wanted_.find(name);
    if (outcome && !cancelled && wanted != wanted_.end() && wanted->second == token)
        onResult_(name, *outcome);
    pump();
}

} // namespace dorvane::fleet
