// Byte strings a stream's consumer hands back for its producer to read into again. The payloads
// of a fast stream are made on its loop and dropped on the main thread; freed there, their memory
// goes back to the system in bursts and each new payload is faulted in afresh. Kept here, the same
// storage goes round, warm. Any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace dorvane::streaming {

class RecycledBuffers {
public:
    // Storage of at most `keptBytes` in all is kept; a single buffer larger than `largestBytes`
    // (a rare huge message) or smaller than `smallestBytes` is not worth keeping.
    static constexpr std::size_t keptBytes = 4194304;
    static constexpr std::size_t largestBytes = 1048576;
    static constexpr std::size_t smallestBytes = 4096;

    // The storage of a string handed back, when there is one, with its bytes as they were left: a
    // reader overwrites them, and one that fills as much again writes no zeros first. Else empty.
    std::string take();
    // Keeps the storage of `buffer` when there is room for it; drops it otherwise.
    void giveBack(std::string buffer);

private:
    std::mutex mutex_;
    std::vector<std::string> kept_;
    std::size_t keptCapacity_ = 0;
};

} // namespace dorvane::streaming
