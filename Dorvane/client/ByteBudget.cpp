/*
 * Counts bytes against a shared limit without a lock.
 */
#include "Dorvane/client/ByteBudget.h"

namespace dorvane::client {

bool ByteBudget::take(std::int64_t bytes)
{
    std::int64_t used = used_;
    do {
        // Subtracting avoids overflow in used + bytes. With limit 100 and 90 used, take(11) is
        // refused, and so is a later take(5).
        if (spent_ || bytes > limit_ - used) {
            spent_ = true;
            return false;
        }
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
}

bool ByteBudget::allows(std::int64_t bytes) const { return !spent_ && bytes <= limit_ - used_; }

} // namespace dorvane::client
