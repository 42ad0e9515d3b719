// The Service list as the inventory reads it: selectors and ports.
#pragma once

#include "Dorvane/certificates/ItemField.h"
#include "Dorvane/client/JSONDecoding.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct CertServiceList {
    struct Item {
        struct Meta {
            std::optional<std::string> name;
            std::optional<std::string> namespaceName;
        };
        struct Spec {
            struct Port {
                std::optional<std::string> name;
                std::optional<std::int64_t> port;
                std::optional<std::string> protocol;
            };
            std::optional<std::map<std::string, std::string>> selector;
            std::optional<std::vector<Port>> ports;
        };
        std::optional<Meta> metadata;
        std::optional<Spec> spec;

        /// One element of "items" at `path`, as the list decodes it; it reads only `fields`.
        static Item fromJSON(const boost::json::value& value, const client::json::CodingPath& path);
        static const ItemFields fields;
    };
    std::optional<std::vector<Item>> items;

    static CertServiceList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::certificates
