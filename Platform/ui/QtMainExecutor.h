// An Asio executor that runs work on Qt's main event loop, so that coroutines spawned on it
// resume on the main thread even when the I/O they await lives on the event-loop group.
#pragma once

#include "Platform/async/HandOver.h"

#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>

#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>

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
        if (!target_)
            return;
        QMetaObject::invokeMethod(target_.data(), QueuedCall<F>(std::make_shared<F>(std::move(f))),
                                  Qt::QueuedConnection);
    }

    friend bool operator==(const Executor& a, const Executor& b) noexcept { return a.target_ == b.target_; }
    friend bool operator!=(const Executor& a, const Executor& b) noexcept { return !(a == b); }

private:
    // What Qt holds of a queued call: Asio's handlers may be move-only, Qt's queued call wants something
    // it can copy. Qt moves it into the call it queues and hands that to the main thread under a lock
    // inside its own library, which ThreadSanitizer cannot see: so each copy releases at its own
    // address, and the main thread acquires there before it runs or frees the copy. Qt counts its
    // references to the call in its library too, and the last one may go on the thread that queued it:
    // the run releases again for the copy's destruction there.
    template <typename F>
    class QueuedCall {
    public:
        explicit QueuedCall(std::shared_ptr<F> held) : held_(std::move(held)) { async::releaseHandOver(this); }
        QueuedCall(const QueuedCall& other) : held_(other.held_) { async::releaseHandOver(this); }
        QueuedCall(QueuedCall&& other) noexcept : held_(std::move(other.held_)) { async::releaseHandOver(this); }
        QueuedCall& operator=(const QueuedCall&) = delete;
        QueuedCall& operator=(QueuedCall&&) = delete;
        ~QueuedCall() { async::receiveHandOver(this); }

        void operator()() const
        {
            async::receiveHandOver(this);
            (*held_)();
            async::releaseHandOver(this);
        }

    private:
        std::shared_ptr<F> held_;
    };

    QPointer<QObject> target_;
    boost::asio::execution_context* context_;
};

} // namespace dorvane::ui
