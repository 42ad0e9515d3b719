// Test doubles shared by the watch tests: a scripted client, a clock the test moves, a loop runner.
#pragma once

#include "Dorvane/client/StreamDiagnostics.h"
#include "Dorvane/watch/BoundedQueue.h"
#include "Dorvane/watch/WatchClient.h"
#include "Dorvane/watch/WatchClock.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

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

// Runs `io` until `done` holds; a generous bound keeps a broken test from hanging.
template <typename Predicate>
bool runUntil(boost::asio::io_context& io, Predicate done, std::chrono::seconds bound = std::chrono::seconds(20))
{
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        io.restart();
        io.run_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs every ready handler of `io` without waiting.
inline void drain(boost::asio::io_context& io)
{
    for (int round = 0; round < 1000; ++round) {
        io.restart();
        if (io.poll() == 0)
            return;
    }
}

// Time that moves only when the test says so. Sleeps may start on any executor and thread.
class ManualClock {
public:
    using Duration = WatchClock::Duration;

    WatchClock clock()
    {
        return WatchClock{[this](Duration d) { return sleep(d); }, [this] { return now(); }};
    }

    WatchClock::TimePoint now() const
    {
        std::scoped_lock lock(mutex_);
        return start_ + elapsed_;
    }

    // Moves time forward and wakes every sleeper whose deadline has come.
    void advance(Duration by)
    {
        std::vector<std::shared_ptr<Sleeper>> due;
        {
            std::scoped_lock lock(mutex_);
            elapsed_ += by;
            for (auto it = sleepers_.begin(); it != sleepers_.end();) {
                if ((*it)->wakeAt <= elapsed_) {
                    due.push_back(*it);
                    it = sleepers_.erase(it);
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
        std::scoped_lock lock(mutex_);
        std::vector<Duration> out;
        for (const auto& s : sleepers_)
            if (!s->abandoned)
                out.push_back(s->wakeAt - elapsed_);
        std::sort(out.begin(), out.end());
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
        std::atomic<bool> abandoned{false};
    };

    boost::asio::awaitable<void> sleep(Duration d)
    {
        auto sleeper = std::make_shared<Sleeper>(co_await boost::asio::this_coro::executor);
        {
            std::scoped_lock lock(mutex_);
            sleeper->wakeAt = elapsed_ + d;
            if (d <= Duration::zero())
                sleeper->fired = true;
            else
                sleepers_.push_back(sleeper);
        }
        if (sleeper->fired)
            co_return;
        auto [error] = co_await sleeper->timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        (void)error;
        if (!sleeper->fired) {
            sleeper->abandoned = true;
            std::scoped_lock lock(mutex_);
            sleepers_.remove(sleeper);
            throw boost::system::system_error(boost::asio::error::operation_aborted);
        }
    }

    mutable std::mutex mutex_;
    WatchClock::TimePoint start_ = std::chrono::steady_clock::now();
    Duration elapsed_{};
    std::list<std::shared_ptr<Sleeper>> sleepers_;
};

// One scripted watch response: the test pushes chunks, ends or fails the body.
class ScriptedResponse {
public:
    using Chunk = std::optional<std::string>;

    ScriptedResponse() : chunks_(BoundedQueue<Chunk>::create(1 << 20)) {}

    void send(std::string bytes) { chunks_->put(std::move(bytes)); }
    void end() { chunks_->put(std::nullopt); }
    void fail(std::exception_ptr error) { chunks_->finish(std::move(error)); }

    bool readerCancelled() const { return cancelled_; }
    bool opened() const { return opened_; }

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
    std::shared_ptr<BoundedQueue<Chunk>> chunks_;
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
    using ListAnswer = std::function<client::KubeTable()>; // returns or throws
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

    void queueList(ListAnswer answer)
    {
        std::scoped_lock lock(mutex_);
        lists_.push_back(std::move(answer));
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

    boost::asio::awaitable<client::KubeTable> getTable(std::string, Query, std::string) override
    {
        throw std::logic_error("no list scripted");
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
    std::deque<WatchAnswer> watches_;
    std::vector<RecordedCall> listCalls_;
    std::vector<RecordedCall> watchCalls_;
};

} // namespace dorvane::watch::testing
