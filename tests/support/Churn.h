// Keeps changing the pods of a store at a steady rate (updates, deletes and creates), so that
// watches carry load.
#pragma once

#include "tests/support/ServerState.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kubetest {

class Churn : public std::enable_shared_from_this<Churn> {
public:
    Churn(ServerState& state, boost::asio::io_context& context);

    void setRate(double perSecond);
    void stop();
    std::uint64_t changesMade() const { return made_; }

private:
    void schedule();
    void tick();
    void changeOne();

    ServerState& state_;
    boost::asio::steady_timer timer_;
    std::atomic<double> rate_{0};
    double owed_ = 0;
    std::uint64_t counter_ = 0;
    std::string cursor_;
    std::atomic<std::uint64_t> made_{0};
    bool running_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace kubetest
