// Work built off the main thread and landed on it: one piece in flight, the latest request waiting.
//
// A request made while one is in flight waits, and replaces any request already waiting, so that a
// burst of requests costs two pieces of work. Results land on the main executor in the order they
// were asked for, each once; the waiting request starts as the one before it lands. Results the
// owner no longer wants (it has gone, or cancelled them) are freed off the main thread, never
// landed. Once the owner has gone, no result is handed to the main loop at all: in a test, that loop
// may go right after the owner.
//
// Created, called and destroyed on the main thread. The work runs on a serial executor and may read
// only what it holds itself; it and its result must be safe to destroy on any thread.
#pragma once

#include "Platform/async/WeakOwner.h"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace dorvane::async {

class LatestWins {
public:
    using MakeExecutor = std::function<boost::asio::any_io_executor()>;

    // The work runs on an executor `makeExecutor` gives at the first request (most owners never make
    // one), which must be serial. The main executor must be installed. A failing piece of work is
    // logged under `name` and lands nothing.
    LatestWins(MakeExecutor makeExecutor, std::string name);
    ~LatestWins();
    LatestWins(const LatestWins&) = delete;
    LatestWins& operator=(const LatestWins&) = delete;

    // Runs `work()` off the main thread, then `land(result)` on it.
    template <typename Work, typename Land>
    void submit(Work work, Land land)
    {
        using Result = std::invoke_result_t<Work&>;
        // Held in shared pointers: std::function wants copies, the work and its result need none.
        auto heldWork = std::make_shared<Work>(std::move(work));
        auto heldLand = std::make_shared<Land>(std::move(land));
        submitErased({[heldWork]() -> Erased { return std::make_shared<Result>((*heldWork)()); },
                      [heldLand](Erased result) { (*heldLand)(std::move(*static_cast<Result*>(result.get()))); }});
    }

    // Drops the request waiting and the one in flight: neither lands.
    void cancel();

    // A request is in flight or waiting.
    bool busy() const { return inFlight_ || waiting_.has_value(); }

private:
    using Erased = std::shared_ptr<void>;
    struct Request {
        std::function<Erased()> work;
        std::function<void(Erased)> land;
    };
    // Shared with the pieces of work in flight: a result is handed to the main loop only while the
    // owner is here, and the owner's going waits for a hand-over under way.
    struct Handover {
        std::mutex mutex;
        bool ownerHere = true;
    };

    void submitErased(Request request);
    void start(Request request);
    void landed(std::uint64_t generation, Erased result, std::exception_ptr failure);

    MakeExecutor makeExecutor_;
    std::string name_;
    boost::asio::any_io_executor main_;
    // Holds the main loop busy while a request is in flight, so that a loop run until it has no work
    // left waits for the landing. Held here, on the main thread, never by the work.
    boost::asio::any_io_executor mainBusy_;
    std::shared_ptr<Handover> handover_ = std::make_shared<Handover>();
    std::optional<boost::asio::any_io_executor> executor_;
    bool inFlight_ = false;
    std::function<void(Erased)> landing_; // of the request in flight
    std::optional<Request> waiting_;
    std::uint64_t generation_ = 0; // a result of an older generation was cancelled
    OwnerAnchor<LatestWins> anchor_{*this};
};

} // namespace dorvane::async
