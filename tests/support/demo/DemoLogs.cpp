#include "tests/support/demo/DemoLogs.h"
#include "tests/support/demo/DemoHash.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>
#include <ctime>

namespace kubetest {
namespace {

using boost::json::object;

// How much history a request can see: more than a client's usual tail of 1,000 lines.
const std::uint64_t keptLines = 2000;

std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

enum class Style { access, database, levelled };

Style styleOf(const std::string& image) {
    if (image.find("nginx") != std::string::npos) return Style::access;
    if (image.find("postgres") != std::string::npos) return Style::database;
    return Style::levelled;
}

std::chrono::milliseconds paceOf(Style style) {
    switch (style) {
    case Style::access: return std::chrono::milliseconds(1500);
    case Style::database: return std::chrono::milliseconds(7000);
    case Style::levelled: return std::chrono::milliseconds(2500);
    }
    return std::chrono::seconds(2);
}

std::string format(DemoLogs::Clock::time_point at, const char* pattern) {
    std::time_t t = DemoLogs::Clock::to_time_t(at);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, pattern, &tm);
    return buffer;
}

std::string millis(DemoLogs::Clock::time_point at) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(ms));
    return buffer;
}

template <std::size_t N>
const char* pick(const char* const (&choices)[N], std::uint64_t h) {
    return choices[h % N];
}

std::string accessLine(std::uint64_t h, DemoLogs::Clock::time_point at) {
    static const char* const paths[] = {"/", "/products", "/products/42", "/cart", "/static/app.js", "/static/site.css",
                                        "/healthz", "/api/cart", "/checkout", "/favicon.ico"};
    static const char* const agents[] = {"Mozilla/5.0 (X11; Linux x86_64; rv:133.0) Gecko/20100101 Firefox/133.0",
                                         "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_6) AppleWebKit/605.1.15 Safari/605.1.15",
                                         "kube-probe/1.36", "curl/8.5.0"};
    unsigned roll = static_cast<unsigned>(h % 100);
    int status = roll < 82 ? 200 : roll < 90 ? 304 : roll < 97 ? 404 : 502;
    std::string path = pick(paths, h >> 8);
    std::string client = "10.244." + std::to_string((h >> 20) % 4) + "." + std::to_string((h >> 24) % 200 + 2);
    if (status == 502)
        return format(at, "%Y/%m/%d %H:%M:%S") + " [error] 29#29: *" + std::to_string((h >> 32) % 90000) +
               " connect() failed (111: Connection refused) while connecting to upstream, client: " + client +
               ", server: _, request: \"GET " + path + " HTTP/1.1\", upstream: \"http://10.96.41.7:8080" + path + "\"";
    return client + " - - [" + format(at, "%d/%b/%Y:%H:%M:%S +0000") + "] \"GET " + path + " HTTP/1.1\" " +
           std::to_string(status) + " " + std::to_string(status == 304 ? 0 : (h >> 40) % 20000 + 180) + " \"-\" \"" +
           pick(agents, h >> 12) + "\"";
}

std::string databaseLine(std::uint64_t h, DemoLogs::Clock::time_point at) {
    std::string stamp = format(at, "%Y-%m-%d %H:%M:%S") + millis(at) + " UTC [" + std::to_string(60 + (h >> 8) % 40) + "] ";
    unsigned roll = static_cast<unsigned>(h % 100);
    if (roll < 60)
        return stamp + "LOG:  checkpoint complete: wrote " + std::to_string((h >> 16) % 400) +
               " buffers (2.1%); 0 WAL file(s) added, 0 removed, 1 recycled";
    if (roll < 85) return stamp + "LOG:  checkpoint starting: time";
    if (roll < 95)
        return stamp + "LOG:  duration: " + std::to_string((h >> 20) % 900 + 100) +
               ".412 ms  statement: SELECT * FROM ledger_entries WHERE account_id = $1";
    return stamp + "ERROR:  duplicate key value violates unique constraint \"ledger_entries_pkey\"";
}

std::string levelledLine(std::uint64_t h, DemoLogs::Clock::time_point at) {
    static const char* const info[] = {"http: GET /api/orders 200", "http: POST /api/cart/items 201", "http: GET /healthz 200",
                                       "cache: refreshed product catalogue", "worker: job processed", "http: GET /metrics 200"};
    static const char* const debug[] = {"db: pool stats open=8 idle=6 in_use=2", "cache: hit ratio 0.93",
                                        "auth: token verified for service account"};
    static const char* const warn[] = {"http: slow request GET /api/orders took 1.8s",
                                       "db: connection reset by peer, reconnecting", "config: LOG_LEVEL not set, using info"};
    static const char* const error[] = {"http: POST /api/checkout 500: payment service unavailable",
                                        "worker: job failed: context deadline exceeded"};
    unsigned roll = static_cast<unsigned>(h % 100);
    std::string stamp = format(at, "%Y-%m-%dT%H:%M:%S") + millis(at) + "Z ";
    std::string id = " request_id=" + std::to_string((h >> 16) % 1000000);
    if (roll < 14) return stamp + "DEBUG " + pick(debug, h >> 8);
    if (roll < 86) return stamp + "INFO  " + pick(info, h >> 8) + " " + std::to_string((h >> 24) % 90 + 2) + "ms" + id;
    if (roll < 96) return stamp + "WARN  " + pick(warn, h >> 8) + id;
    return stamp + "ERROR " + pick(error, h >> 8) + id;
}

const object* containerStatus(const object& pod, const std::string& container) {
    if (const auto* statuses = json::findArray(pod, "status.containerStatuses"))
        for (const auto& status : *statuses)
            if (status.is_object() && json::text(status.as_object(), "name") == container) return &status.as_object();
    return nullptr;
}

std::optional<DemoLogs::Clock::time_point> when(const object* status, std::string_view path) {
    if (!status) return std::nullopt;
    return json::parseTimestamp(json::text(*status, path));
}

}  // namespace

std::string DemoLogs::line(const std::string& image, const std::string& seed, std::uint64_t n, Clock::time_point at) {
    std::uint64_t h = mix(hashOf(seed) ^ mix(n));
    switch (styleOf(image)) {
    case Style::access: return accessLine(h, at);
    case Style::database: return databaseLine(h, at);
    case Style::levelled: return levelledLine(h, at);
    }
    return {};
}

std::optional<LogScript> DemoLogs::script(const object& pod, const std::string& container) const {
    std::string image;
    if (const auto* containers = json::findArray(pod, "spec.containers"))
        for (const auto& c : *containers)
            if (c.is_object() && json::text(c.as_object(), "name") == container) image = json::text(c.as_object(), "image");
    if (image.empty()) return std::nullopt;
    const auto* status = containerStatus(pod, container);
    auto pace = paceOf(styleOf(image));
    std::string seed = json::text(pod, "metadata.uid") + "/" + container;
    auto now = clock_();

    // The lines of one instance from its start until `end`, the last `keptLines` of them.
    auto instance = [&](const std::string& instanceSeed, Clock::time_point start, Clock::time_point end) {
        std::vector<std::string> lines;
        if (end < start) return lines;
        auto count = static_cast<std::uint64_t>((end - start) / pace) + 1;
        for (std::uint64_t n = count > keptLines ? count - keptLines : 0; n < count; ++n)
            lines.push_back(line(image, instanceSeed, n, start + pace * static_cast<long long>(n)));
        return lines;
    };

    LogScript script;
    script.spacing = std::max(std::chrono::seconds(1), std::chrono::duration_cast<std::chrono::seconds>(pace));
    auto started = when(status, "state.running.startedAt");
    if (started) {
        auto count = static_cast<std::uint64_t>((now - *started) / pace) + 1;
        script.lines = instance(seed, *started, now);
        // Following goes on with the next lines, at the same pace, for as long as the client stays.
        script.tickLines = 100000000;
        script.tickEvery = std::chrono::duration_cast<std::chrono::milliseconds>(pace);
        script.tickText = [image, seed, count, start = *started, pace](std::size_t n) {
            std::uint64_t at = count + n - 1;
            return line(image, seed, at, start + pace * static_cast<long long>(at));
        };
        script.keepOpen = true;
    } else if (auto finishedStart = when(status, "state.terminated.startedAt")) {
        script.lines = instance(seed, *finishedStart, when(status, "state.terminated.finishedAt").value_or(now));
    }
    if (auto lastStart = when(status, "lastState.terminated.startedAt")) {
        std::string restarts = std::to_string(json::integer(*status, "restartCount").value_or(1));
        auto lastEnd = when(status, "lastState.terminated.finishedAt").value_or(now);
        auto previous = instance(seed + "/" + restarts, *lastStart, lastEnd);
        // A previous instance ended for a reason, and its log says so last.
        previous.push_back(json::timestamp(lastEnd) + " ERROR db: dial tcp 10.96.112.30:5432: connect: connection refused");
        previous.push_back(json::timestamp(lastEnd) + " FATAL cannot start without the database, exiting (code " +
                           std::to_string(json::integer(*status, "lastState.terminated.exitCode").value_or(1)) + ")");
        script.previous = std::move(previous);
    }
    return script;
}

}  // namespace kubetest
