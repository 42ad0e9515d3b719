// The releases an update feed offers: an RSS "appcast" whose items carry a version each.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::shell {

class AppcastFeed {
public:
    struct Release {
        std::string version;      // the build version, compared
        std::string shownVersion; // the short version string, else the version
        std::string title;
        std::string link; // the release notes or download page, shown to the user, never fetched
        bool operator==(const Release&) const = default;
    };

    /// Feeds larger than this are refused before they are read.
    static constexpr std::size_t maximumBytes = 1 << 20;

    /// Reads the items that name a version; others are skipped. Throws std::runtime_error with a
    /// sentence for a text that is not an RSS feed.
    static AppcastFeed parse(std::string_view xml);

    const std::vector<Release>& releases() const { return releases_; }
    /// The release with the highest version; none for a feed without releases.
    std::optional<Release> newest() const;

private:
    std::vector<Release> releases_;
};

/// Compares dotted versions part by part: numbers as numbers, other parts as text, a missing part
/// as 0 ("1.2" equals "1.2.0"). Answers <0, 0 or >0.
int compareVersions(std::string_view a, std::string_view b);

} // namespace dorvane::shell
