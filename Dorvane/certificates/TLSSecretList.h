// The TLS Secret list as the inventory reads it. Of a Secret's data only "tls.crt" is decoded: the
// private key and every other entry are never decoded, kept or type-checked.
#pragma once

#include "Dorvane/certificates/ItemField.h"
#include "Dorvane/client/JSONDecoding.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct TLSSecretList {
    struct Item {
        struct Meta {
            std::optional<std::string> name;
            std::optional<std::string> namespaceName;
        };
        std::optional<Meta> metadata;
        bool hasData = false;
        std::optional<std::string> tlsCrt; // the decoded bytes of data["tls.crt"]

        /// One element of "items" at `path`, as the list decodes it; it reads only `fields`.
        static Item fromJSON(const boost::json::value& value, const client::json::CodingPath& path);
        static const ItemFields fields;
    };
    std::optional<std::vector<Item>> items;

    static TLSSecretList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::certificates
