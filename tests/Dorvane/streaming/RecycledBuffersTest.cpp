/*
 * Gives buffers to a RecycledBuffers and takes them out again, telling a reused buffer from a new
 * one by its storage address and size.
 */
#include "Dorvane/streaming/RecycledBuffers.h"

#include <gtest/gtest.h>

#include <string>

using dorvane::streaming::RecycledBuffers;

namespace {

std::string withCapacity(std::size_t capacity)
{
    std::string buffer;
    buffer.reserve(capacity);
    buffer.assign(capacity, 'x');
    return buffer;
}

// What is handed back comes out again as it was, storage and bytes; what is not worth keeping, or
// would pass the bound, is dropped.
TEST(RecycledBuffers, KeepsStorageWorthKeepingUpToTheBound)
{
    struct Case {
        const char* what;
        std::size_t capacity;
        bool kept;
    };
    for (const Case& c : {Case{"a payload's storage", 32 * 1024, true},
                          Case{"a few bytes", 64, false},
                          Case{"a huge message's storage", RecycledBuffers::largestBytes + 1, false}}) {
        RecycledBuffers buffers;
        std::string buffer = withCapacity(c.capacity);
        // Noted before the move: a string this long keeps its heap block when moved, so finding
        // the same address after take() shows reuse.
        const char* storage = buffer.data();
        buffers.giveBack(std::move(buffer));
        const std::string taken = buffers.take();
        EXPECT_EQ(taken.data() == storage, c.kept) << c.what;
        EXPECT_EQ(taken.size(), c.kept ? c.capacity : 0) << c.what;
    }

    RecycledBuffers buffers;
    const std::size_t each = RecycledBuffers::largestBytes;
    // The <= hands in one buffer more than the bound has room for, so the last one has to be
    // dropped.
    for (std::size_t i = 0; i <= RecycledBuffers::keptBytes / each; ++i)
        buffers.giveBack(withCapacity(each));
    std::size_t kept = 0;
    // An empty store hands out a string of smaller capacity, which ends the count.
    while (buffers.take().capacity() >= each)
        ++kept;
    EXPECT_EQ(kept, RecycledBuffers::keptBytes / each);
}

} // namespace
