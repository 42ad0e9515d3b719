// The pod list as the inventory reads it: labels, annotations, the Secret volumes and their mounts,
// and the start time.
#pragma once

#include "Dorvane/certificates/ItemField.h"
#include "Dorvane/client/JSONDecoding.h"

#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct CertPodList {
    struct Item {
        struct Meta {
            std::optional<std::string> name;
            std::optional<std::string> namespaceName;
            std::optional<std::map<std::string, std::string>> labels;
            std::optional<std::map<std::string, std::string>> annotations;
        };
        struct Spec {
            struct Volume {
                std::optional<std::string> name;
                std::optional<std::string> secretName;                       // secret.secretName
                bool hasSecret = false;                                      // secret present
                std::optional<std::vector<std::optional<std::string>>> projectedSecrets; // projected.sources[].secret.name
            };
            struct Mount {
                std::optional<std::string> name;
                std::optional<std::string> subPath;
            };
            std::optional<std::vector<Volume>> volumes;
            std::optional<std::vector<std::vector<Mount>>> containers;     // each container's volumeMounts
            std::optional<std::vector<std::vector<Mount>>> initContainers;
        };
        std::optional<Meta> metadata;
        std::optional<Spec> spec;
        std::optional<kube::Timestamp> startTime; // status.startTime

        /// One element of "items" at `path`, as the list decodes it; it reads only `fields`.
        static Item fromJSON(const boost::json::value& value, const client::json::CodingPath& path);
        static const ItemFields fields;
    };
    std::optional<std::vector<Item>> items;

    static CertPodList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::certificates
