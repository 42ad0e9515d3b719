// The cert-manager Certificate list as the inventory reads it.
#pragma once

#include "Dorvane/certificates/ItemField.h"
#include "Dorvane/client/JSONDecoding.h"

#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct CertCRList {
    struct Item {
        struct Meta {
            std::optional<std::string> name;
            std::optional<std::string> namespaceName;
        };
        struct Spec {
            struct IssuerRef {
                std::optional<std::string> name;
            };
            std::optional<std::string> secretName;
            std::optional<std::vector<std::string>> dnsNames;
            std::optional<IssuerRef> issuerRef;
        };
        struct Status {
            struct Condition {
                std::optional<std::string> type;
                std::optional<std::string> status;
                std::optional<std::string> message;
            };
            std::optional<std::vector<Condition>> conditions;
            std::optional<kube::Timestamp> notBefore;
            std::optional<kube::Timestamp> notAfter;
            std::optional<kube::Timestamp> renewalTime;
            std::optional<std::int64_t> revision;
        };
        std::optional<Meta> metadata;
        std::optional<Spec> spec;
        std::optional<Status> status;

        /// One element of "items" at `path`, as the list decodes it; it reads only `fields`.
        static Item fromJSON(const boost::json::value& value, const client::json::CodingPath& path);
        static const ItemFields fields;
    };
    std::optional<std::vector<Item>> items;

    static CertCRList fromJSON(const boost::json::value& value);
};

} // namespace dorvane::certificates
