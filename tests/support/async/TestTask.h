// A task a test starts and may cancel, without an owner to hold it. `done` turns true once the
// coroutine has really ended, so a test can wait on it before tearing its fixture down.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <memory>

namespace kubetest {

class TestTask {
public:
    TestTask(boost::asio::io_context& io, boost::asio::awaitable<void> body) : state_(std::make_shared<State>())
    {
        boost::asio::co_spawn(io, std::move(body),
                              boost::asio::bind_cancellation_slot(
                                  state_->signal.slot(), [state = state_](std::exception_ptr) { state->done = true; }));
    }
    // Not after the end: the slot's handler would then post an emission into memory the task frees.
    void cancel()
    {
        if (!state_->done)
            state_->signal.emit(boost::asio::cancellation_type::all);
    }
    bool done() const { return state_->done; }

private:
    struct State {
        boost::asio::cancellation_signal signal;
        bool done = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace kubetest
