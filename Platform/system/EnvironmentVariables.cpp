#include "Platform/system/EnvironmentVariables.h"

#include <pwd.h>
#include <unistd.h>

extern char** environ;

namespace dorvane {

EnvironmentVariables::EnvironmentVariables(std::map<std::string, std::string, std::less<>> values)
    : values_(std::move(values))
{
}

EnvironmentVariables EnvironmentVariables::current()
{
    std::map<std::string, std::string, std::less<>> values;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        values.emplace(text.substr(0, equals), text.substr(equals + 1)); // the first of repeated names wins, as getenv's
    }
    return EnvironmentVariables(std::move(values));
}

std::optional<std::string> EnvironmentVariables::value(std::string_view name) const
{
    const auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::filesystem::path> EnvironmentVariables::homeDirectory() const
{
    if (const auto home = value("HOME"); home && !home->empty())
        return std::filesystem::path(*home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

} // namespace dorvane
