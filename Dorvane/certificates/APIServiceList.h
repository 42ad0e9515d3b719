// The APIService list as the inventory reads it.
#pragma once

#include "Dorvane/certificates/ItemField.h"
#include "Dorvane/certificates/WireDecoding.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct APIServiceList {
    struct Item {
        struct Meta {
            std::optional<std::string> name;
            std::optional<std::map<std::string, std::string>> annotations;
        };
        struct Spec {
            std::optional<wire::ServiceReference> service; // absent for an APIService served locally
            std::optional<std::string> caBundle;
            std::optional<bool> insecureSkipTLSVerify;
        };
        std::optional<Meta> metadata;
        std::optional<Spec> spec;

        /// One element of "items" at `path`, as the list decodes it; it reads only `fields`.
        static Item fromJSON(const boost::json::value& value, const client::json::CodingPath& path);
        static const ItemFields fields;
    };
    std::optional<std::vector<Item>> items;

    static APIServiceList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::certificates
