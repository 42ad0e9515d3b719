// The TLS Secret list as the inventory reads it. Of a Secret's data only "tls.crt" is decoded: the
// private key and every other entry are never decoded, kept or type-checked.
#pragma once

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
    };
    std::optional<std::vector<Item>> items;

    static TLSSecretList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::certificates
