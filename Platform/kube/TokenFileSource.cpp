#include "Platform/kube/TokenFileSource.h"

#include <fstream>

namespace dorvane::kube {

namespace {

// Token files are small; a larger file is not a token and is not read into memory.
constexpr std::streamsize maxTokenFileBytes = 1 << 20;

std::optional<std::string> readTrimmed(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (static_cast<std::streamsize>(text.size()) > maxTokenFileBytes)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    constexpr const char* space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

} // namespace

TokenFileSource::TokenFileSource(std::filesystem::path path, std::chrono::steady_clock::duration cacheDuration)
    : path_(std::move(path)), cacheDuration_(cacheDuration)
{
}

std::optional<std::string> TokenFileSource::token()
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (cached_ && now - readAt_ < cacheDuration_)
        return cached_;
    cached_ = readTrimmed(path_);
    readAt_ = now;
    return cached_;
}

} // namespace dorvane::kube
