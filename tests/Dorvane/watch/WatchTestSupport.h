// Test doubles shared by the watch tests: a scripted client and a clock the test moves.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/client/StreamDiagnostics.h"
#include "Platform/async/QueueReader.h"
#include "Dorvane/watch/WatchClient.h"
#include "Platform/async/Clock.h"
#include "Dorvane/watch/WatchTable.h"
#include "tests/Dorvane/TestLoop.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::watch::testing {

using namespace std::chrono_literals;

using dorvane::testing::drain;
using dorvane::testing::runUntil;

// Time that moves only when the test says so. Sleeps may start on any executor and thread, and
// may still be unwinding on the event-loop group after the test has ended.
class ManualClock {
public:
    using Duration = async::Clock::Duration;

    ManualClock() = default;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    // Sleepers still waiting hold timers of the test's loop: let them go while that loop exists,
    // not on whichever thread drops the clock's state last.
    ~ManualClock()
    {
        std::list<std::shared_ptr<Sleeper>> sleepers;
        {
            std::scoped_lock lock(state_->mutex);
            sleepers.swap(state_->sleepers);
        }
    }

    async::Clock clock()
    {
        auto state = state_;
        return async::Clock{[state](Duration d) { return sleep(state, d); }, [state] { return state->now(); }};
    }

    async::Clock::TimePoint now() const { return state_->now(); }

    // Moves time forward and wakes every sleeper whose deadline has come.
    void advance(Duration by)
    {
        std::vector<std::shared_ptr<Sleeper>> due;
        {
            std::scoped_lock lock(state_->mutex);
            state_->elapsed += by;
            for (auto it = state_->sleepers.begin(); it != state_->sleepers.end();) {
                if ((*it)->wakeAt <= state_->elapsed) {
                    due.push_back(*it);
                    it = state_->sleepers.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& sleeper : due) {
            sleeper->fired = true;
            boost::asio::post(sleeper->timer.get_executor(), [sleeper] { sleeper->timer.cancel(); });
        }
    }

    // The delays still pending, counted from now, soonest first.
    std::vector<Duration> pending() const
    {
        std::scoped_lock lock(state_->mutex);
        std::vector<Duration> out;
        for (const auto& s : state_->sleepers)
            out.push_back(s->wakeAt - state_->elapsed);
        std::sort(out.begin(), out.end());
        return out;
    }

    // The pending delays shorter than `limit` (leaving out the long deadlines of open watches).
    std::vector<Duration> pendingBelow(Duration limit) const
    {
        std::vector<Duration> out;
        for (auto d : pending())
            if (d < limit)
                out.push_back(d);
        return out;
    }

    std::size_t pendingCount() const { return pending().size(); }

private:
    struct Sleeper {
        explicit Sleeper(boost::asio::any_io_executor executor)
            : timer(std::move(executor), boost::asio::steady_timer::time_point::max())
        {
        }
        boost::asio::steady_timer timer;
        Duration wakeAt{};
        std::atomic<bool> fired{false};
    };
    struct State {
        mutable std::mutex mutex;
        async::Clock::TimePoint start = std::chrono::steady_clock::now();
        Duration elapsed{};
        std::list<std::shared_ptr<Sleeper>> sleepers;
        async::Clock::TimePoint now() const
        {
            std::scoped_lock lock(mutex);
            return start + elapsed;
        }
    };

    static boost::asio::awaitable<void> sleep(std::shared_ptr<State> state, Duration d)
    {
        auto sleeper = std::make_shared<Sleeper>(co_await boost::asio::this_coro::executor);
        {
            std::scoped_lock lock(state->mutex);
            sleeper->wakeAt = state->elapsed + d;
            if (d <= Duration::zero())
                sleeper->fired = true;
            else
                state->sleepers.push_back(sleeper);
        }
        if (sleeper->fired)
            co_return;
        auto [error] = co_await sleeper->timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        (void)error;
        if (!sleeper->fired) {
            {
                std::scoped_lock lock(state->mutex);
                state->sleepers.remove(sleeper);
            }
            throw boost::system::system_error(boost::asio::error::operation_aborted);
        }
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// One scripted watch response: the test pushes chunks, ends or fails the body.
class ScriptedResponse {
public:
    using Chunk = std::optional<std::string>;

    ScriptedResponse() : chunks_(async::BoundedQueue<Chunk>::create(1 << 20)) {}

    void send(std::string bytes) { chunks_->tryPut(std::move(bytes)); }
    void end() { chunks_->tryPut(std::nullopt); }
    void fail(std::exception_ptr error) { chunks_->finish(std::move(error)); }

    bool readerCancelled() const { return cancelled_; }
    bool opened() const { return opened_; }
    // Chunks sent that the reader has not taken yet.
    std::int64_t unread() const { return chunks_->depth(); }

    class Body : public WatchResponse {
    public:
        explicit Body(std::shared_ptr<ScriptedResponse> script) : script_(std::move(script)) {}
        boost::asio::awaitable<std::optional<std::string>> readChunk() override
        {
            try {
                auto next = co_await script_->chunks_->next();
                if (!next)
                    co_return std::nullopt;
                co_return std::move(*next);
            } catch (const boost::system::system_error& e) {
                if (e.code() == boost::asio::error::operation_aborted)
                    script_->cancelled_ = true;
                throw;
            }
        }

    private:
        std::shared_ptr<ScriptedResponse> script_;
    };

private:
    friend class ScriptedClient;
    std::shared_ptr<async::BoundedQueue<Chunk>> chunks_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> opened_{false};
};

struct RecordedCall {
    std::string path;
    Query query;
    std::string accept;
};

// A client whose answers the test queues: Table lists and watch openings, in order of the calls.
class ScriptedClient : public WatchClient {
public:
    using ListAnswer = std::function<KubeTable()>; // returns or throws
    // A watch opening: a body to stream, or an error to throw at the head.
    struct WatchAnswer {
        std::shared_ptr<ScriptedResponse> response;
        std::exception_ptr error;
    };

    ScriptedClient() { limits_ = client::TransportLimits::standard(); }

    client::TransportLimits& mutableLimits() { return limits_; }
    void setDiagnostics(std::shared_ptr<client::StreamDiagnostics> d) { diagnostics_ = std::move(d); }

    const client::TransportLimits& limits() const override { return limits_; }
    std::shared_ptr<client::StreamDiagnostics> diagnostics() const override { return diagnostics_; }

    // Answers the oldest list call that waits, or the next one to come.
    void queueList(ListAnswer answer)
    {
        std::unique_lock lock(mutex_);
        if (!waitingLists_.empty()) {
            auto slot = waitingLists_.front();
            waitingLists_.pop_front();
            lock.unlock();
            slot->tryPut(std::move(answer));
            return;
        }
        lists_.push_back(std::move(answer));
    }
    void queueTable(KubeTable table)
    {
        queueList([table] { return table; });
    }
    void queueListFailure(std::exception_ptr error)
    {
        queueList([error]() -> KubeTable { std::rethrow_exception(error); });
    }
    std::size_t waitingListCalls() const
    {
        std::scoped_lock lock(mutex_);
        return waitingLists_.size();
    }
    std::shared_ptr<ScriptedResponse> queueWatch()
    {
        auto response = std::make_shared<ScriptedResponse>();
        std::scoped_lock lock(mutex_);
        watches_.push_back({response, nullptr});
        return response;
    }
    void queueWatchFailure(std::exception_ptr error)
    {
        std::scoped_lock lock(mutex_);
        watches_.push_back({nullptr, std::move(error)});
    }

    std::vector<RecordedCall> listCalls() const
    {
        std::scoped_lock lock(mutex_);
        return listCalls_;
    }
    std::vector<RecordedCall> watchCalls() const
    {
        std::scoped_lock lock(mutex_);
        return watchCalls_;
    }
    std::size_t pendingListAnswers() const
    {
        std::scoped_lock lock(mutex_);
        return lists_.size();
    }

    boost::asio::awaitable<KubeTable> getTable(std::string path, Query query, std::string accept) override
    {
        std::shared_ptr<async::BoundedQueue<ListAnswer>> slot;
        std::optional<ListAnswer> answer;
        {
            std::scoped_lock lock(mutex_);
            listCalls_.push_back({path, query, accept});
            if (!lists_.empty()) {
                answer = std::move(lists_.front());
                lists_.pop_front();
            } else {
                slot = async::BoundedQueue<ListAnswer>::create(1);
                waitingLists_.push_back(slot);
            }
        }
        if (!answer) {
            try {
                answer = co_await slot->next();
            } catch (...) {
                std::scoped_lock lock(mutex_);
                waitingLists_.erase(std::remove(waitingLists_.begin(), waitingLists_.end(), slot), waitingLists_.end());
                throw;
            }
        }
        co_return (*answer)();
    }

    boost::asio::awaitable<std::unique_ptr<WatchResponse>> openStreamingResponse(
        std::string path, Query query, std::string accept, std::chrono::steady_clock::time_point) override
    {
        std::optional<WatchAnswer> answer;
        {
            std::scoped_lock lock(mutex_);
            watchCalls_.push_back({path, query, accept});
            if (!watches_.empty()) {
                answer = std::move(watches_.front());
                watches_.pop_front();
            }
        }
        if (!answer) {
            // Nothing scripted: a watch that stays silent until it is abandoned.
            answer = WatchAnswer{std::make_shared<ScriptedResponse>(), nullptr};
        }
        if (answer->error)
            std::rethrow_exception(answer->error);
        answer->response->opened_ = true;
        co_return std::make_unique<ScriptedResponse::Body>(answer->response);
    }

private:
    mutable std::mutex mutex_;
    client::TransportLimits limits_;
    std::shared_ptr<client::StreamDiagnostics> diagnostics_;
    std::deque<ListAnswer> lists_;
    std::deque<std::shared_ptr<async::BoundedQueue<ListAnswer>>> waitingLists_;
    std::deque<WatchAnswer> watches_;
    std::vector<RecordedCall> listCalls_;
    std::vector<RecordedCall> watchCalls_;
};

// The built-in kinds the watchers follow, as discovery lists them.
inline client::ResourceKind pods() { return {"", "v1", "pods", "Pod", "pod", true, {"list", "watch"}, {"po"}, {"all"}}; }
inline client::ResourceKind nodes() { return {"", "v1", "nodes", "Node", "node", false, {"list", "watch"}, {"no"}, {}}; }

} // namespace dorvane::watch::testing
