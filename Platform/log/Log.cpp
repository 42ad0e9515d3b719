#include "Platform/log/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace dorvane::log {
namespace {

std::mutex sinkMutex;
Sink& currentSink()
{
    static Sink sink;
    return sink;
}

Level levelFromEnvironment()
{
    const char* value = std::getenv("DORVANE_LOG_LEVEL");
    if (!value)
        return Level::info;
    const std::string_view name(value);
    for (Level level : {Level::debug, Level::info, Level::error, Level::fault}) {
        if (name == levelName(level))
            return level;
    }
    return Level::info;
}

std::atomic<Level>& threshold()
{
    static std::atomic<Level> level{levelFromEnvironment()};
    return level;
}

void writeToStandardError(const Record& record)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::fprintf(stderr, "%s.%03dZ [%.*s:%.*s] %.*s: %.*s\n", stamp, static_cast<int>(millis),
                 static_cast<int>(record.subsystem.size()), record.subsystem.data(),
                 static_cast<int>(record.category.size()), record.category.data(),
                 static_cast<int>(levelName(record.level).size()), levelName(record.level).data(),
                 static_cast<int>(record.message.size()), record.message.data());
}

} // namespace

std::string_view levelName(Level level)
{
    switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::error: return "error";
    case Level::fault: return "fault";
    }
    return "info";
}

void setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex);
    currentSink() = std::move(sink);
}

void setMinimumLevel(Level level) { threshold().store(level); }

Level minimumLevel() { return threshold().load(); }

bool isEnabled(Level level) { return level >= threshold().load(); }

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category))
{
}

void Logger::write(Level level, std::string_view message) const
{
    if (!isEnabled(level))
        return;
    const Record record{level, subsystem_, category_, message};
    std::lock_guard lock(sinkMutex);
    if (currentSink())
        currentSink()(record);
    else
        writeToStandardError(record);
}

Logger logger(std::string category) { return Logger(std::string(applicationSubsystem), std::move(category)); }

SignpostInterval::SignpostInterval(const Logger& logger, std::string name)
    : logger_(logger), name_(std::move(name)), start_(std::chrono::steady_clock::now())
{
    logger_.debug("begin " + name_);
}

SignpostInterval::~SignpostInterval()
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start_);
    logger_.debug("end " + name_ + " (" + std::to_string(elapsed.count() / 1000.0) + " ms)");
}

const Logger& startupSignposts()
{
    static const Logger signposts("Dorvane", "Startup");
    return signposts;
}

} // namespace dorvane::log
