/*
 * Answers a log request in two parts. The first checks the options, picks the container and its
 * instance, gives the script's lines times counted back from now, and filters them into a history.
 * The second exists only when the client follows: a stream that sends that history and then plays
 * the ticks, the burst, the long line and the unfinished last line, in that order. One LineWriter
 * passes from the first part to the second, so the byte limit covers both together.
 */
#include "tests/support/subresources/PodLogs.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/subresources/PodContainers.h"
#include "tests/support/subresources/ResponseStream.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

#include <ctime>
#include <deque>
#include <functional>

namespace kubetest {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::system_clock;

// RFC 3339 with nanoseconds, as the kubelet stamps log lines.
std::string nanoStamp(Clock::time_point time) {
    auto since = time.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // The remainder below a second, padded to nine digits further down: 5 ms becomes
    // ".005000000Z".
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count();
    std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09lldZ", static_cast<long long>(nanos));
    return std::string(buffer) + fraction;
}

// An absent or empty parameter gives no value. Text that is not wholly a number is refused with
// 400, and a number below `minimum` with 422.
std::optional<long long> wholeNumber(const ApiRequest& request, const std::string& name, long long minimum) {
    std::string text = request.param(name);
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        // Lands here for text without a leading number and for one too big for long long. The text
        // is not empty, so zero used characters always fail the comparison below, just as "12x"
        // does with 2 of 3 used.
        used = 0;
    }
    if (used != text.size())
        throw ApiError::badRequest("PodLogOptions \"\" is invalid: " + name + ": Invalid value: \"" + text + "\": not a number");
    if (value < minimum)
        throw ApiError(422, "Invalid", "PodLogOptions \"\" is invalid: " + name + ": Invalid value: " + text +
                                           ": must be greater than " + (minimum == 0 ? "or equal to 0" : "0"));
    return value;
}

// Formats lines and spends the limitBytes budget.
class LineWriter {
public:
    LineWriter(bool timestamps, std::optional<long long> limit) : timestamps_(timestamps), limit_(limit) {}
    std::string format(const std::string& text, Clock::time_point at, bool newline) {
        std::string out = timestamps_ ? nanoStamp(at) + " " + text : text;
        if (newline) out += '\n';
        if (limit_) {
            // With a limit of 10 and 7 bytes spent, 3 are left, and "hello" goes out as "hel"
            // without its line end. Stamps and line ends count towards the limit too.
            auto left = static_cast<std::size_t>(*limit_ - std::min<long long>(*limit_, static_cast<long long>(spent_)));
            if (out.size() > left) out.resize(left);
        }
        spent_ += out.size();
        return out;
    }
    bool exhausted() const { return limit_ && static_cast<long long>(spent_) >= *limit_; }

private:
    bool timestamps_;
    std::optional<long long> limit_;
    std::size_t spent_ = 0;
};

// The script's later steps, played while the client follows.
class FollowedLog : public ResponseStream {
public:
    FollowedLog(std::string history, LogScript script, LineWriter writer, std::function<Clock::time_point()> clock)
        : script_(std::move(script)), writer_(std::move(writer)), clock_(std::move(clock)) {
        // An empty history is not queued, so the first next() goes straight on to the script.
        if (!history.empty()) pending_.push_back(std::move(history));
    }

    asio::awaitable<std::optional<std::string>> next() override {
        // The history comes before the budget check because its bytes are already counted: it must
        // go out even when it used up the whole limit.
        if (!pending_.empty()) {
            std::string out = std::move(pending_.front());
            pending_.pop_front();
            co_return out;
        }
        if (writer_.exhausted()) {
            // Marks the end as caused by the limit, which makes holdOpen() false even for a script
            // that asks to be kept open.
            ended_ = true;
            co_return std::nullopt;
        }
        auto now = clock_();
        if (ticks_ < script_.tickLines) {
            // Ticks keep to their schedule from the first one: a late wake-up writes every tick then
            // due in one chunk, so a fast script holds its rate however the timer slips.
            auto steady = std::chrono::steady_clock::now();
            if (ticks_ == 0) firstTick_ = steady + script_.tickEvery;
            // `ticks_` counts the ticks already written. With 100 ms between ticks, the third
            // (ticks_ is 2) is due 200 ms after the first, thus 300 ms after the first call that
            // reached this step.
            auto due = firstTick_ + script_.tickEvery * static_cast<long long>(ticks_);
            if (due > steady) {
                asio::steady_timer timer(co_await asio::this_coro::executor, due);
                boost::system::error_code ec;
                co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                steady = std::chrono::steady_clock::now();
            }
            std::string out;
            // Writes at least one tick, then those that are overdue: waking 350 ms after the start
            // with 100 ms between ticks sends the ticks of 100, 200 and 300 ms together. A full
            // chunk ends the loop early, and the next call goes on without waiting.
            do {
                ++ticks_;
                std::string text = script_.tickText ? script_.tickText(ticks_) : "tick " + std::to_string(ticks_);
                out += writer_.format(text, clock_(), true);
            } while (ticks_ < script_.tickLines && out.size() < chunkBytes &&
                     firstTick_ + script_.tickEvery * static_cast<long long>(ticks_) <= steady);
            co_return out;
        }
        // The burst goes out in chunks as it is written, not as one string of all of it.
        if (burstNext_ <= script_.burstLines) {
            std::string out;
            // The size is checked before each line is added, so the last line can go past
            // chunkBytes. The extra room lets one of up to 1024 bytes fit without a reallocation.
            out.reserve(chunkBytes + 1024);
            for (; burstNext_ <= script_.burstLines && out.size() < chunkBytes; ++burstNext_)
                out += writer_.format(script_.burstText ? script_.burstText(burstNext_) : "burst " + std::to_string(burstNext_),
                                      now, true);
            if (!out.empty()) co_return out;
        }
        if (!longDone_) {
            // Set whether or not the script has such a line, so the step is passed once and later
            // calls go on to the next one.
            longDone_ = true;
            if (script_.longLineBytes > 0) co_return writer_.format(std::string(script_.longLineBytes, 'x'), now, true);
        }
        if (!finalDone_) {
            finalDone_ = true;
            if (script_.finalPartial) co_return writer_.format(*script_.finalPartial, now, false);
        }
        // The script has run out, but `ended_` stays false, so holdOpen() still follows the
        // script's keepOpen.
        co_return std::nullopt;
    }

    bool holdOpen() const override { return script_.keepOpen && !ended_; }
    bool dropAtEnd() const override { return script_.dropAtEnd; }

private:
    LogScript script_;
    LineWriter writer_;
    std::function<Clock::time_point()> clock_;
    std::deque<std::string> pending_;
    // Under the allocator's mmap threshold, so that a fast script's chunks reuse heap memory rather
    // than fault in fresh pages for each one.
    static constexpr std::size_t chunkBytes = 64 * 1024;
    std::size_t ticks_ = 0;
    std::chrono::steady_clock::time_point firstTick_;
    // Counts from 1, like the number given to burstText.
    std::size_t burstNext_ = 1;
    bool longDone_ = false;
    bool finalDone_ = false;
    bool ended_ = false;
};

}  // namespace

ApiResponse PodLogs::answer(const ResourceTarget& target, const ApiRequest& request) {
    ObjectPtr pod;
    {
        // The transaction covers just the lookup; the pod is used through its pointer after it has
        // closed.
        ObjectStore::Transaction tx(state_.store);
        pod = tx.get(target.type.id(), target.namespaceName, target.name);
    }
    if (!pod) throw ApiError::notFound(target.type, target.name);
    // Options and container name are checked before the pod's scheduling, so a bad request is
    // refused even for a pod that would get an empty log.
    auto tail = wholeNumber(request, "tailLines", 0);
    auto sinceSeconds = wholeNumber(request, "sinceSeconds", 1);
    auto limit = wholeNumber(request, "limitBytes", 1);
    std::optional<Clock::time_point> sinceTime;
    if (!request.param("sinceTime").empty()) {
        sinceTime = json::parseTimestamp(request.param("sinceTime"));
        if (!sinceTime)
            throw ApiError::badRequest("parsing time \"" + request.param("sinceTime") + "\" as RFC 3339 failed");
    }
    if (sinceTime && sinceSeconds)
        throw ApiError(422, "Invalid", "PodLogOptions \"\" is invalid: : Forbidden: at most one of `sinceTime` or `sinceSeconds` may be specified");
    std::string container = pods::pickContainer(*pod, request.param("container"));
    ApiResponse response;
    response.contentType = "text/plain";
    // Without a node there is no kubelet to ask, and the API server answers with an empty log.
    if (pods::unscheduled(*pod)) return response;
    bool previous = request.flag("previous");
    auto instance = pods::logInstance(*pod, container, previous);
    // Only a running container writes more; the log of a stopped one ends where it stopped.
    bool follow = request.flag("follow") && !previous && pods::running(*pod, container);
    LogScript script = state_.subresources.logOf(*pod, container);
    // A copy, because a previous instance's lines may replace it and the script itself is moved
    // into the stream later.
    std::vector<std::string> lines = script.lines;
    if (instance == pods::LogInstance::last) {
        // The pod's status can call for the last instance while the script has no lines for one,
        // so this needs its own check.
        if (!script.previous)
            throw ApiError::badRequest("previous terminated container \"" + container + "\" in pod \"" + target.name +
                                       "\" not found");
        lines = *script.previous;
    }

    auto now = state_.clock();
    // Without either option the cutoff is the earliest time there is, which keeps every line.
    auto cutoff = sinceTime ? *sinceTime : sinceSeconds ? now - std::chrono::seconds(*sinceSeconds) : Clock::time_point::min();
    std::vector<std::pair<std::string, Clock::time_point>> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The last line is stamped now and each earlier one `spacing` before its successor. Three
        // lines a second apart get now-2s, now-1s and now, and sinceSeconds=1 keeps the last two,
        // as a line right at the cutoff stays.
        auto at = now - script.spacing * static_cast<long long>(lines.size() - 1 - i);
        if (at >= cutoff) kept.emplace_back(lines[i], at);
    }
    // The tail is taken from what the time filter left. Zero drops all lines, and a tail longer
    // than the list changes nothing.
    if (tail && kept.size() > static_cast<std::size_t>(*tail))
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(*tail));
    LineWriter writer(request.flag("timestamps"), limit);
    std::string history;
    for (const auto& [text, at] : kept) history += writer.format(text, at, true);

    if (follow) {
        response.stream = std::make_shared<FollowedLog>(std::move(history), std::move(script), std::move(writer), state_.clock);
        return response;
    }
    response.body = std::move(history);
    return response;
}

}  // namespace kubetest
