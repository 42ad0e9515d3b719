#include "Dorvane/client/StreamDiagnostics.h"

#include <algorithm>

namespace dorvane::client {

void StreamDiagnostics::record(const std::string& source, std::int64_t depth, bool overflowed, std::int64_t count)
{
    std::lock_guard lock(mutex_);
    auto [entry, inserted] = samples_.try_emplace(source);
    Sample& sample = entry->second;
    sample.highWater = inserted ? std::max<std::int64_t>(depth, 0) : std::max(sample.highWater, depth);
    (overflowed ? sample.overflows : sample.accepted) += count;
}

std::map<std::string, StreamDiagnostics::Sample> StreamDiagnostics::samples() const
{
    std::lock_guard lock(mutex_);
    return samples_;
}

} // namespace dorvane::client
