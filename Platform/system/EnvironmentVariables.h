// The environment variables a component reads, handed to it instead of read with getenv, so that
// tests give each component its own without changing the process's environment under running threads.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

/// A value: copies are independent snapshots.
class EnvironmentVariables {
public:
    /// No variable set.
    EnvironmentVariables() = default;
    explicit EnvironmentVariables(std::map<std::string, std::string, std::less<>> values);
    /// The process's environment as it is now; read it once at start, before other threads run.
    static EnvironmentVariables current();

    /// The variable's value; none when it is not set (an empty value is set).
    std::optional<std::string> value(std::string_view name) const;
    /// The user's home: HOME when set and not empty, else the user database's entry.
    std::optional<std::filesystem::path> homeDirectory() const;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

} // namespace dorvane
