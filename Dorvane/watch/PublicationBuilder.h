// Builds a store's next snapshot and its diff where it does not stall the main thread: for a small
// store at once, on the caller's thread; for a large one off the main thread (`async::LatestWins`),
// after which the result lands on the main thread. One build at a time: a store that wants to
// publish while one is on its way waits for it to land, so that every diff applies to the snapshot
// published just before it.
//
// Main thread only. The work runs on a serial executor of the store's and may read only what it
// holds itself (immutable snapshots and shared rows); the landing runs on the main thread. When the
// builder goes, or `cancel` is called, a build in flight is dropped and its result freed off the
// main thread, never landed.
#pragma once

#include "Platform/async/LatestWins.h"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <functional>
#include <utility>

namespace dorvane::watch {

class PublicationBuilder {
public:
    using MakeStrand = std::function<boost::asio::any_io_executor()>;

    // Stores of fewer rows build at once: below this, a hop costs more than the work.
    static constexpr std::size_t defaultBackgroundRows = 4000;

    PublicationBuilder(MakeStrand makeStrand, std::size_t backgroundRows)
        : builds_(std::move(makeStrand), "publication build"), backgroundRows_(backgroundRows)
    {
    }

    // A build is on its way and has not landed.
    bool busy() const { return builds_.busy(); }
    // Whether a store of `rows` rows is built off the main thread.
    bool offMainFor(std::size_t rows) const { return rows >= backgroundRows_; }

    // Runs `work()` for a store of `rows` rows, then `land(result)` on the main thread. Call only
    // when not busy.
    template <typename Work, typename Land>
    void build(std::size_t rows, Work work, Land land)
    {
        if (!offMainFor(rows)) {
            land(work());
            return;
        }
        builds_.submit(std::move(work), std::move(land));
    }

    // Drops the build in flight, if any: it never lands.
    void cancel() { builds_.cancel(); }

private:
    async::LatestWins builds_; // made on first use: most stores stay small
    std::size_t backgroundRows_;
};

} // namespace dorvane::watch
