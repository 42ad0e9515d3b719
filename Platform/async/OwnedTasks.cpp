#include "Platform/async/OwnedTasks.h"

#include "Platform/log/Log.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/system/system_error.hpp>

#include <exception>
#include <vector>

namespace dorvane::async {
namespace {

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
        log::logger("async").error(name + " ended with an error: " + e.what());
    } catch (...) {
        log::logger("async").error(name + " ended with an unknown error");
    }
}

} // namespace

OwnedTasks::OwnedTasks(boost::asio::any_io_executor executor)
    : executor_(std::move(executor)), registry_(std::make_shared<Registry>())
{
}

OwnedTasks::~OwnedTasks() { cancelAll(); }

OwnedTasks::TaskId OwnedTasks::spawn(boost::asio::awaitable<void> task, std::string name)
{
    const TaskId id = nextId_++;
    auto signal = std::make_shared<boost::asio::cancellation_signal>();
    registry_->signals.emplace(id, signal);
    std::weak_ptr<Registry> registry = registry_;
    // The completion keeps the signal alive until the coroutine, which holds its slot, has ended.
    boost::asio::co_spawn(executor_, std::move(task),
                          boost::asio::bind_cancellation_slot(
                              signal->slot(), [registry, signal, id, name = std::move(name)](std::exception_ptr error) {
                                  if (auto alive = registry.lock())
                                      alive->signals.erase(id);
                                  if (error && !isCancellation(error))
                                      logFailure(name, error);
                              }));
    return id;
}

void OwnedTasks::cancel(TaskId id)
{
    auto found = registry_->signals.find(id);
    if (found == registry_->signals.end())
        return;
    auto signal = found->second;
    registry_->signals.erase(found);
    signal->emit(boost::asio::cancellation_type::all);
}

void OwnedTasks::cancelAll()
{
    std::vector<std::shared_ptr<boost::asio::cancellation_signal>> signals;
    for (auto& [id, signal] : registry_->signals)
        signals.push_back(signal);
    registry_->signals.clear();
    for (auto& signal : signals)
        signal->emit(boost::asio::cancellation_type::all);
}

bool OwnedTasks::isRunning(TaskId id) const { return registry_->signals.count(id) != 0; }

std::size_t OwnedTasks::runningCount() const { return registry_->signals.size(); }

} // namespace dorvane::async
