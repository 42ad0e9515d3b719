// The user defaults: a flat store of keys to JSON values, kept in one file and written atomically.
#pragma once

#include "Platform/async/Signal.h"
#include "Platform/system/EnvironmentVariables.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

class CoalescingFileWriter;

// Keys are used exactly as given ("dorvane.safetyLevel.<context>", where the context name may hold
// "/", ":" or spaces). The store belongs to the thread that uses it (the main thread in the
// application): setters change the values and emit the change signals on the calling thread at
// once, and the file is written on a thread of its own, several changes in one write.
class UserDefaults {
public:
    // $XDG_CONFIG_HOME/Dorvane/defaults.json, or ~/.config/Dorvane/defaults.json when that variable
    // is unset or not an absolute path (the home from HOME, else the user database).
    static std::filesystem::path defaultLocation(const EnvironmentVariables& environment);

    // Reads the file now; a missing file is an empty store. A file that cannot be read as a JSON
    // object is moved aside to "<name>.damaged-<yyyyMMdd-HHmmss>" and reported once in the log, and
    // the store starts empty. If it cannot be moved aside, the store starts empty and never writes,
    // so that the file is not overwritten.
    explicit UserDefaults(std::filesystem::path file);
    // Writes what is still pending first.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& file() const { return file_; }

    bool contains(std::string_view key) const;
    // The stored value; null when the key is absent.
    const boost::json::value* value(std::string_view key) const;

    // Typed reads: the fallback when the key is absent or holds another type. Integers are exact:
    // a stored double counts only when it is a whole number within int64; a double read accepts
    // stored integers.
    bool boolValue(std::string_view key, bool fallback = false) const;
    std::int64_t integerValue(std::string_view key, std::int64_t fallback = 0) const;
    double doubleValue(std::string_view key, double fallback = 0) const;
    std::string textValue(std::string_view key, std::string_view fallback = {}) const;
    boost::json::value jsonValue(std::string_view key, boost::json::value fallback = nullptr) const;

    // Stores the value, queues the file's write, then emits the key's signal; does nothing when the
    // key already holds an equal value. A failed write keeps the new value in memory, is logged and
    // shows in writeError() once done; the next successful write stores everything. Throws
    // std::invalid_argument for a value holding an infinite or NaN number, which JSON cannot store.
    void set(std::string_view key, boost::json::value value);
    void remove(std::string_view key);

    // Calls `slot` after each change of `key` (set to a different value, or removed).
    boost::signals2::connection observe(std::string_view key, std::function<void()> slot);

    // Waits until every change so far is written (or its write has failed).
    void flush();
    // Why the last finished write failed; empty after a successful one.
    std::optional<std::string> writeError() const;
    // False when a damaged file could not be moved aside (nothing is written then).
    bool persists() const { return persists_; }
    // Where the damaged file found at start was moved, if there was one.
    const std::optional<std::filesystem::path>& damagedFileBackup() const { return damagedFileBackup_; }

private:
    using ChangeSignal = async::Signal<void()>;

    void load();
    void setAside(const std::string& reason);
    void changed(std::string_view key);
    void write();

    std::filesystem::path file_;
    boost::json::object values_;
    std::map<std::string, std::unique_ptr<ChangeSignal>, std::less<>> signals_;
    std::optional<std::filesystem::path> damagedFileBackup_;
    bool persists_ = true;
    std::unique_ptr<CoalescingFileWriter> writer_; // started by the first write
};

} // namespace dorvane
