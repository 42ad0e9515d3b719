// The legacy list of API groups ("/apis"). Decode-only.
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::client {

struct APIGroup {
    struct GroupVersion {
        std::string groupVersion; // "<group>/<version>"
        std::string version;
    };
    std::string name;
    // May be empty. The order matters: legacy discovery takes the first entry when there is no
    // preferredVersion.
    std::vector<GroupVersion> versions;
    // When set, legacy discovery lists this version's resources and ignores the rest of versions.
    std::optional<GroupVersion> preferredVersion;
};

struct APIGroupList {
    std::optional<std::string> kind;
    std::vector<APIGroup> groups;

    static APIGroupList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::client
