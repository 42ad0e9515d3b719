// An Asio executor that runs work on Qt's main event loop, so that coroutines spawned on it
// resume on the main thread even when the I/O they await lives on the event-loop group.
#pragma once

#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>

#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace dorvane::ui {

// Owns the context that the executors refer to; create one on the main thread after the
// QApplication and keep it alive while anything may still post to it.
class QtMainLoop {
public:
    QtMainLoop();
    ~QtMainLoop();
    QtMainLoop(const QtMainLoop&) = delete;
    QtMainLoop& operator=(const QtMainLoop&) = delete;

    class Executor;
    Executor executor();

private:
    boost::asio::execution_context context_;
    QObject target_;
};

class QtMainLoop::Executor {
public:
    Executor(QObject* target, boost::asio::execution_context* context) : target_(target), context_(context) {}

    boost::asio::execution_context& query(boost::asio::execution::context_t) const noexcept { return *context_; }

    static constexpr boost::asio::execution::blocking_t query(boost::asio::execution::blocking_t) noexcept
    {
        return boost::asio::execution::blocking.never;
    }

    Executor require(boost::asio::execution::blocking_t::never_t) const { return *this; }
    Executor prefer(boost::asio::execution::relationship_t::continuation_t) const { return *this; }
    Executor prefer(boost::asio::execution::outstanding_work_t::tracked_t) const { return *this; }
    Executor prefer(boost::asio::execution::outstanding_work_t::untracked_t) const { return *this; }

    // Queues `f` behind what the event loop already holds; dropped if the loop's target is gone.
    template <typename F>
    void execute(F f) const
    {
        // Asio's handlers may be move-only; Qt's queued call wants something it can hold.
        if (!target_)
            return;
        auto held = std::make_shared<F>(std::move(f));
#if defined(__SANITIZE_THREAD__)
        // Qt queues the call under a lock inside its own library, where ThreadSanitizer cannot see it:
        // tell it that the call happens after what was done before it was queued, on one address that
        // the call knows before it reads what it holds. The release after the queuing covers the call's
        // own copy of `held`, unless the main thread runs the call before this thread gets there.
        __tsan_release(&queuedCalls);
        QMetaObject::invokeMethod(target_.data(), [held] {
            __tsan_acquire(&queuedCalls);
            (*held)();
        }, Qt::QueuedConnection);
        __tsan_release(&queuedCalls);
#else
        QMetaObject::invokeMethod(target_.data(), [held] { (*held)(); }, Qt::QueuedConnection);
#endif
    }

    friend bool operator==(const Executor& a, const Executor& b) noexcept { return a.target_ == b.target_; }
    friend bool operator!=(const Executor& a, const Executor& b) noexcept { return !(a == b); }

private:
#if defined(__SANITIZE_THREAD__)
    static inline char queuedCalls = 0;
#endif
    QPointer<QObject> target_;
    boost::asio::execution_context* context_;
};

} // namespace dorvane::ui
