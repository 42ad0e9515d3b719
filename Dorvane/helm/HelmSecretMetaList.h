// The metadata-only list of the release Secrets (a PartialObjectMetadataList): decode-only, every
// member optional, a member of the wrong JSON type fails the whole list.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::helm {

struct HelmSecretMetaList {
    struct Item {
        struct Meta {
            std::optional<std::string> name;
            std::optional<std::string> namespaceName;
            std::optional<std::string> uid;
            std::optional<kube::Timestamp> creationTimestamp;
            std::optional<std::map<std::string, std::string>> labels;
        };
        std::optional<Meta> metadata;
    };
    std::optional<std::vector<Item>> items;

    /// Throws a DecodingError for a body that is not such a list.
    static HelmSecretMetaList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::helm
