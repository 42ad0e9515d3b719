// The validating or mutating webhook configuration list as the inventory reads it.
#pragma once

#include "Dorvane/certificates/ItemField.h"
#include "Dorvane/certificates/WireDecoding.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct WebhookConfigList {
    struct Item {
        struct Meta {
            std::optional<std::string> name;
            std::optional<std::map<std::string, std::string>> annotations;
        };
        struct Webhook {
            std::optional<std::string> name;
            std::optional<wire::ClientConfig> clientConfig;
        };
        std::optional<Meta> metadata;
        std::optional<std::vector<Webhook>> webhooks;

        /// One element of "items" at `path`, as the list decodes it; it reads only `fields`.
        static Item fromJSON(const boost::json::value& value, const client::json::CodingPath& path);
        static const ItemFields fields;
    };
    std::optional<std::vector<Item>> items;

    static WebhookConfigList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::certificates
