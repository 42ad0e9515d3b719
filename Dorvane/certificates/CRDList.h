// The CustomResourceDefinition list as the inventory reads it: names, annotations and conversion.
#pragma once

#include "Dorvane/certificates/ItemField.h"
#include "Dorvane/certificates/WireDecoding.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct CRDList {
    struct Item {
        struct Meta {
            std::optional<std::string> name;
            std::optional<std::map<std::string, std::string>> annotations;
        };
        struct Conversion {
            struct Webhook {
                std::optional<wire::ClientConfig> clientConfig;
            };
            std::optional<std::string> strategy;
            std::optional<Webhook> webhook;
        };
        std::optional<Meta> metadata;
        std::optional<Conversion> conversion; // spec.conversion

        /// One element of "items" at `path`, as the list decodes it; it reads only `fields`.
        static Item fromJSON(const boost::json::value& value, const client::json::CodingPath& path);
        static const ItemFields fields;
    };
    std::optional<std::vector<Item>> items;

    static CRDList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::certificates
