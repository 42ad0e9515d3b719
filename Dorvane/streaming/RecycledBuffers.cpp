/*
 * Keeps used string storage on a mutex-guarded stack, last in first out, bounded by total capacity
 * rather than length.
 */
#include "Dorvane/streaming/RecycledBuffers.h"

#include <utility>

namespace dorvane::streaming {

std::string RecycledBuffers::take()
{
    std::scoped_lock lock(mutex_);
    if (kept_.empty())
        return {};
    std::string buffer = std::move(kept_.back());
    kept_.pop_back();
    // Read after the move: `buffer` now owns the storage whose capacity giveBack added.
    keptCapacity_ -= buffer.capacity();
    return buffer;
}

void RecycledBuffers::giveBack(std::string buffer)
{
    const std::size_t capacity = buffer.capacity();
    if (capacity < smallestBytes || capacity > largestBytes)
        return;
    std::scoped_lock lock(mutex_);
    // Reaching the limit exactly still fits: 4190208 + 4096 = 4194304 is kept.
    if (keptCapacity_ + capacity > keptBytes)
        return; // freed outside the lock, as `buffer` goes
    keptCapacity_ += capacity;
    kept_.push_back(std::move(buffer));
}

} // namespace dorvane::streaming
