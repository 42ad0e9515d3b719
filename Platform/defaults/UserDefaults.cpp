#include "Platform/defaults/UserDefaults.h"

#include "Platform/defaults/AtomicFile.h"
#include "Platform/defaults/CoalescingFileWriter.h"
#include "Platform/json/JsonParseOptions.h"
#include "Platform/log/Log.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cmath>
#include <stdexcept>

namespace dorvane {
namespace {

const log::Logger& defaultsLog()
{
    static const log::Logger logger = log::logger("defaults");
    return logger;
}

// Boost.JSON writes infinities and NaN as words its own parser rejects, which would make the whole
// file unreadable at the next start.
bool holdsNonFiniteNumber(const boost::json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::double_:
        return !std::isfinite(value.get_double());
    case boost::json::kind::array:
        for (const boost::json::value& item : value.get_array())
            if (holdsNonFiniteNumber(item))
                return true;
        return false;
    case boost::json::kind::object:
        for (const auto& member : value.get_object())
            if (holdsNonFiniteNumber(member.value()))
                return true;
        return false;
    default:
        return false;
    }
}

} // namespace

std::filesystem::path UserDefaults::defaultLocation(const EnvironmentVariables& environment)
{
    std::filesystem::path base;
    if (const auto config = environment.value("XDG_CONFIG_HOME"); config && std::filesystem::path(*config).is_absolute())
        base = *config;
    else
        base = environment.homeDirectory().value_or(std::filesystem::current_path()) / ".config";
    return base / "Dorvane" / "defaults.json";
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) { load(); }

// The writer's destructor writes what is still pending.
UserDefaults::~UserDefaults() = default;

void UserDefaults::load()
{
    const ReadResult read = readWholeFile(file_);
    if (read.missing)
        return;
    if (read.error) {
        setAside(*read.error);
        return;
    }
    boost::json::parse_options options = jsonParseOptions();
    // Stored texts come back byte for byte, even ones that were not valid UTF-8 when set.
    options.allow_invalid_utf8 = true;
    boost::system::error_code error;
    boost::json::value parsed = boost::json::parse(read.contents, error, {}, options);
    if (error) {
        setAside("it is not valid JSON: " + error.message());
        return;
    }
    if (!parsed.is_object()) {
        setAside("it does not hold a JSON object");
        return;
    }
    values_ = std::move(parsed.get_object());
}

void UserDefaults::setAside(const std::string& reason)
{
    try {
        damagedFileBackup_ = moveAsideWithTimestamp(file_, ".damaged-");
        defaultsLog().error("The user defaults at " + file_.string() + " could not be read (" + reason +
                            "); the file was moved to " + damagedFileBackup_->string() +
                            " and the defaults start empty.");
    } catch (const std::exception& e) {
        persists_ = false;
        defaultsLog().error("The user defaults at " + file_.string() + " could not be read (" + reason +
                            ") nor moved aside (" + e.what() +
                            "); the defaults start empty and will not be saved, so the file stays as it is.");
    }
}

bool UserDefaults::contains(std::string_view key) const { return values_.contains(key); }

const boost::json::value* UserDefaults::value(std::string_view key) const { return values_.if_contains(key); }

bool UserDefaults::boolValue(std::string_view key, bool fallback) const
{
    const boost::json::value* stored = value(key);
    return stored && stored->is_bool() ? stored->get_bool() : fallback;
}

std::int64_t UserDefaults::integerValue(std::string_view key, std::int64_t fallback) const
{
    const boost::json::value* stored = value(key);
    if (!stored)
        return fallback;
    if (stored->is_int64())
        return stored->get_int64();
    if (stored->is_uint64() && stored->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(stored->get_uint64());
    if (stored->is_double()) {
        const double number = stored->get_double();
        // -2^63 <= number < 2^63 and whole: the conversion is exact.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    }
    return fallback;
}

double UserDefaults::doubleValue(std::string_view key, double fallback) const
{
    const boost::json::value* stored = value(key);
    if (!stored)
        return fallback;
    if (stored->is_double())
        return stored->get_double();
    if (stored->is_int64())
        return static_cast<double>(stored->get_int64());
    if (stored->is_uint64())
        return static_cast<double>(stored->get_uint64());
    return fallback;
}

std::string UserDefaults::textValue(std::string_view key, std::string_view fallback) const
{
    const boost::json::value* stored = value(key);
    if (stored && stored->is_string())
        return std::string(stored->get_string());
    return std::string(fallback);
}

boost::json::value UserDefaults::jsonValue(std::string_view key, boost::json::value fallback) const
{
    const boost::json::value* stored = value(key);
    return stored ? *stored : fallback;
}

void UserDefaults::set(std::string_view key, boost::json::value value)
{
    if (holdsNonFiniteNumber(value))
        throw std::invalid_argument("The user default \u201C" + std::string(key) +
                                    "\u201D cannot hold an infinite or NaN number.");
    if (const boost::json::value* stored = this->value(key); stored && *stored == value)
        return;
    values_.insert_or_assign(key, std::move(value));
    changed(key);
}

void UserDefaults::remove(std::string_view key)
{
    if (values_.erase(key) == 0)
        return;
    changed(key);
}

boost::signals2::connection UserDefaults::observe(std::string_view key, std::function<void()> slot)
{
    auto found = signals_.find(key);
    if (found == signals_.end())
        found = signals_.emplace(std::string(key), std::make_unique<ChangeSignal>()).first;
    return found->second->connect(std::move(slot));
}

void UserDefaults::changed(std::string_view key)
{
    write();
    if (const auto found = signals_.find(key); found != signals_.end())
        (*found->second)();
}

void UserDefaults::write()
{
    if (!persists_)
        return;
    if (!writer_) {
        // Logged once per distinct failure, so that a full disk does not flood the log.
        writer_ = std::make_unique<CoalescingFileWriter>(
            file_, [file = file_, logged = std::optional<std::string>()](
                       const std::optional<std::string>& failure) mutable {
                if (!failure && logged)
                    defaultsLog().info("The user defaults are saved again to " + file.string() + ".");
                else if (failure && failure != logged)
                    defaultsLog().error("The user defaults could not be saved: " + *failure);
                logged = failure;
            });
    }
    writer_->submit(boost::json::serialize(values_) + "\n");
}

void UserDefaults::flush()
{
    if (writer_)
        writer_->flush();
}

std::optional<std::string> UserDefaults::writeError() const
{
    return writer_ ? writer_->lastFailure() : std::nullopt;
}

} // namespace dorvane
