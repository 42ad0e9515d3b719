// A bearer token kept in a file that its issuer rewrites (projected service-account tokens, tools
// that refresh a token on disk): read again once the cached copy is older than the cache duration.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace dorvane::kube {

class TokenFileSource {
public:
    static constexpr std::chrono::seconds defaultCacheDuration{1};

    explicit TokenFileSource(std::filesystem::path path,
                             std::chrono::steady_clock::duration cacheDuration = defaultCacheDuration);

    // The file's text with white space trimmed at both ends. None when the file cannot be read or
    // holds only white space; a failed read is not cached, so the next call tries again. Thread-safe.
    std::optional<std::string> token();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::chrono::steady_clock::duration cacheDuration_;
    std::mutex mutex_;
    std::optional<std::string> cached_;
    std::chrono::steady_clock::time_point readAt_;
};

} // namespace dorvane::kube
