/*
 * Runs named coroutines on one executor and keeps a cancellation signal for each in a registry,
 * keyed by task id. A task's completion removes its signal, lowers the running count and logs
 * errors other than cancellation. Completions hold the registry weakly, so they may arrive after
 * the owner is gone.
 */
#include "Dorvane/session/SessionTasks.h"

#include "Platform/log/Log.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <exception>
#include <vector>

namespace dorvane {
namespace {

// The error must not be null, since rethrowing a null exception_ptr is undefined; the completion
// handler tests it first.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return e.code() == boost::asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

void logFailure(const std::string& name, const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log::logger("session").error(name + " ended with an error: " + e.what());
    } catch (...) {
        log::logger("session").error(name + " ended with an unknown error");
    }
}

} // namespace

SessionTasks::SessionTasks(boost::asio::any_io_executor executor)
    : executor_(std::move(executor)), registry_(std::make_shared<Registry>())
{
}

SessionTasks::~SessionTasks() { cancelAll(); }

SessionTasks::TaskId SessionTasks::spawn(boost::asio::awaitable<void> body, std::string name)
{
    const TaskId id = nextId_++;
    auto signal = std::make_shared<boost::asio::cancellation_signal>();
    // Registered and counted before the coroutine starts, because its completion undoes both.
    registry_->signals.emplace(id, signal);
    ++registry_->running;
    std::weak_ptr<Registry> registry = registry_;
    auto executor = executor_;
    boost::asio::co_spawn(
        executor_, std::move(body),
        boost::asio::bind_cancellation_slot(
            signal->slot(), [registry, signal, id, executor, name = std::move(name)](std::exception_ptr error) {
                if (auto alive = registry.lock()) {
                    // Erasing does nothing if cancel has already removed the id. The count is
                    // lowered either way, so a cancelled task counts as running until it has
                    // really ended.
                    alive->signals.erase(id);
                    --alive->running;
                }
                if (error && !isCancellation(error))
                    logFailure(name, error);
                // A cancellation emitted from outside a handler reaches the coroutine through a
                // posted handler that points into the signal's slot. It was posted before this
                // completion ran, so releasing the signal one post later keeps it alive for it.
                boost::asio::post(executor, [signal] {});
            }));
    return id;
}

void SessionTasks::cancel(TaskId id)
{
    auto found = registry_->signals.find(id);
    if (found == registry_->signals.end())
        return;
    // This copy keeps the signal alive through emit after its registry entry is erased.
    auto signal = found->second;
    registry_->signals.erase(found);
    signal->emit(boost::asio::cancellation_type::all);
}

void SessionTasks::cancelAll()
{
    // Signals are copied out and the map cleared before any emit, so handlers that emission runs
    // cannot invalidate the iteration.
    std::vector<std::shared_ptr<boost::asio::cancellation_signal>> signals;
    for (auto& [id, signal] : registry_->signals)
        signals.push_back(signal);
    registry_->signals.clear();
    for (auto& signal : signals)
        signal->emit(boost::asio::cancellation_type::all);
}

} // namespace dorvane
