/*
 * Settles the two query parameters a watch is sent with and supplies the default executors and
 * clock. `openWatchStream` calls `prepareWatchRequest` first and derives both the request deadline
 * and the deadline task's wait from the timeout it returns, so that number must stay equal to the
 * one in the query.
 */
#include "Dorvane/watch/WatchStream.h"

#include "Platform/async/EventLoopGroup.h"

#include <boost/asio/strand.hpp>

#include <algorithm>
#include <charconv>
#include <limits>

namespace dorvane::watch {
namespace {

constexpr std::int64_t defaultTimeoutSeconds = 540;

// An optional sign, then one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> parseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto max = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > max + 1)
            return std::nullopt;
        // The magnitude is unsigned because that of -9223372036854775808 is max + 1, which no
        // positive std::int64_t holds; negating it after a cast would fail, so the minimum is
        // returned directly.
        return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    }
    if (magnitude > max)
        return std::nullopt;
    return std::int64_t(magnitude);
}

} // namespace

WatchRequest prepareWatchRequest(Query query)
{
    query["watch"] = "1";
    std::int64_t timeout = defaultTimeoutSeconds;
    if (auto found = query.find("timeoutSeconds"); found != query.end())
        timeout = parseDecimal(found->second).value_or(defaultTimeoutSeconds);
    // "30" stays 30, "-5" becomes 1 and "3600" becomes 540, so a caller can shorten a watch but
    // not lengthen it.
    timeout = std::clamp<std::int64_t>(timeout, 1, defaultTimeoutSeconds);
    query["timeoutSeconds"] = std::to_string(timeout);
    return {std::move(query), timeout};
}

const WatchStreamEnvironment& WatchStreamEnvironment::standard()
{
    static const WatchStreamEnvironment environment{
        [] {
            return boost::asio::any_io_executor(
                boost::asio::make_strand(async::EventLoopGroup::shared().context().get_executor()));
        },
        async::Clock::system()};
    return environment;
}

} // namespace dorvane::watch
