// The event stream's buffer of the newest events by key, filed off the main thread: watch lines go
// in on the stream's strand, and each change hands back the buffer's events sorted in row order as
// one immutable snapshot, which the main thread only swaps in. One buffer per stream loop, so that
// a retired loop's late batch can only change a buffer nobody reads.
#pragma once

#include "Dorvane/events/EventWatchLine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dorvane::events {

/// The buffer's events at one moment, sorted in row order, with a look-up by key.
struct FirehoseRows {
    std::vector<FirehoseEventPtr> rows;
    std::unordered_map<std::string_view, FirehoseEventPtr> byID; // keys view the events' own ids

    FirehoseEventPtr find(const std::string& id) const;
};
using FirehoseRowsPtr = std::shared_ptr<const FirehoseRows>;

class FirehoseBuffer {
public:
    static constexpr std::size_t listLimit = 2000;   // kept of a list, and after a cut
    static constexpr std::size_t bufferBound = 2100; // a watch line past it cuts back to listLimit

    /// What one batch of watch lines did.
    struct Taken {
        std::int64_t lines = 0; // that changed the buffer
        std::size_t skipped = 0;
        std::string firstSkipError;
        /// An ERROR line stopped the batch there: its status code, 0 without one.
        std::optional<std::uint64_t> errorStatus;
        /// The buffer after the batch; null when it did not change.
        FirehoseRowsPtr rows;
    };

    /// The lines of `batch` up to an ERROR line, then the cut past the bound. Any thread.
    Taken take(const std::vector<EventWatchLine>& batch);
    /// The buffer holds `events` alone, a later one winning over an earlier with its key.
    FirehoseRowsPtr replace(const std::vector<FirehoseEventPtr>& events);
    FirehoseRowsPtr clear();

private:
    bool takeLine(const EventWatchLine& line);
    void cut();
    FirehoseRowsPtr snapshot() const;

    mutable std::mutex mutex_; // the strand's work and the main thread's single lines
    std::unordered_map<std::string, FirehoseEventPtr> events_;
};

/// Events in row order, each key computed once rather than at every comparison.
void sortInRowOrder(std::vector<FirehoseEventPtr>& events);

} // namespace dorvane::events
