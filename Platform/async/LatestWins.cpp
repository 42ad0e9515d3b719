/*
 * Carries a request from submitErased to start, which posts its work to the serial executor, and
 * from there back to landed on the main executor, which starts the waiting request before it lands
 * this result. The generation number ties a result to the state it was started under. The mutex
 * orders the owner's destruction against a worker handing its result over.
 */
#include "Platform/async/LatestWins.h"

#include "Platform/async/BackgroundRelease.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/MainExecutor.h"

#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

namespace dorvane::async {

LatestWins::LatestWins(MakeExecutor makeExecutor, std::string name)
    : makeExecutor_(std::move(makeExecutor)), name_(std::move(name)), main_(mainExecutor())
{
}

LatestWins::~LatestWins()
{
    const std::lock_guard lock(handover_->mutex);
    handover_->ownerHere = false;
}

void LatestWins::submitErased(Request request)
{
    if (inFlight_)
        waiting_ = std::move(request);
    else
        start(std::move(request));
}

void LatestWins::cancel()
{
    // Work already posted still runs, but its result carries the old number. If a piece started at
    // 0, this makes it 1: the next submit starts at once under 1, and landed discards the result
    // that arrives with 0.
    ++generation_;
    inFlight_ = false;
    landing_ = nullptr;
    waiting_.reset();
    mainBusy_ = {};
}

void LatestWins::start(Request request)
{
    inFlight_ = true;
    landing_ = std::move(request.land);
    if (!executor_)
        executor_ = makeExecutor_();
    mainBusy_ = boost::asio::prefer(main_, boost::asio::execution::outstanding_work.tracked);
    boost::asio::post(*executor_, [work = std::move(request.work), main = main_, handover = handover_,
                                   owner = anchor_.handle(), generation = generation_]() mutable {
        Erased result;
        std::exception_ptr failure;
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        work = nullptr; // what the work held goes here, off the main thread
        const std::lock_guard lock(handover->mutex);
        if (!handover->ownerHere)
            return; // the result goes here too
        boost::asio::post(main, [owner, generation, result = std::move(result), failure]() mutable {
            if (auto self = owner.lock())
                self->landed(generation, std::move(result), failure);
            else
                releaseInBackground(std::shared_ptr<const void>(std::move(result)));
        });
    });
}

void LatestWins::landed(std::uint64_t generation, Erased result, std::exception_ptr failure)
{
    if (generation != generation_) {
        releaseInBackground(std::shared_ptr<const void>(std::move(result)));
        return;
    }
    inFlight_ = false;
    // Taken out first, since start below overwrites landing_ with the next request's callback.
    auto land = std::move(landing_);
    landing_ = nullptr;
    if (waiting_) {
        Request next = std::move(*waiting_);
        waiting_.reset();
        start(std::move(next));
    } else {
        mainBusy_ = {};
    }
    // Looked at only after the next request has started, so a failed piece does not hold up the
    // one waiting.
    if (failure) {
        logFailure(name_, failure);
        return;
    }
    land(std::move(result));
}

} // namespace dorvane::async
