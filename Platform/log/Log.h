// The logging facade: a subsystem and category per logger, four levels, standard error by default.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace dorvane::log {

enum class Level { debug, info, error, fault };

std::string_view levelName(Level level);

// One formatted record, handed to the sink.
struct Record {
    Level level;
    std::string_view subsystem;
    std::string_view category;
    std::string_view message;
};

using Sink = std::function<void(const Record&)>;

// Replaces where records go (standard error by default); an empty sink restores the default.
// Tests capture records through it. Thread-safe: records reach the sink one at a time, under a
// lock, so a sink must not log itself.
void setSink(Sink sink);

// Records below this level are dropped before formatting. The default is info, or the level
// named by DORVANE_LOG_LEVEL ("debug", "info", "error", "fault").
void setMinimumLevel(Level level);
Level minimumLevel();
bool isEnabled(Level level);

// Callers pass only texts that are safe to show: never a token, password, key or certificate body.
class Logger {
public:
    Logger(std::string subsystem, std::string category);

    void debug(std::string_view message) const { write(Level::debug, message); }
    void info(std::string_view message) const { write(Level::info, message); }
    void error(std::string_view message) const { write(Level::error, message); }
    void fault(std::string_view message) const { write(Level::fault, message); }
    void write(Level level, std::string_view message) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

inline constexpr std::string_view applicationSubsystem = "com.vestamorworks.Dorvane";

// A logger of the application's subsystem with a short category ("session", "access", ...).
Logger logger(std::string category);

// A signpost interval: logs its begin and, when it goes away, its end with the elapsed time,
// both at debug level. It keeps its own copy of the logger, so a temporary one may be passed.
class SignpostInterval {
public:
    SignpostInterval(const Logger& logger, std::string name);
    ~SignpostInterval();
    SignpostInterval(const SignpostInterval&) = delete;
    SignpostInterval& operator=(const SignpostInterval&) = delete;

private:
    Logger logger_;
    std::string name_;
    std::chrono::steady_clock::time_point start_;
};

// The start-up signposts' logger: subsystem "Dorvane", category "Startup".
const Logger& startupSignposts();

} // namespace dorvane::log
