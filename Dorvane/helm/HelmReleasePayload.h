// The release record Helm keeps in a release Secret, as far as the views read it: every member
// optional (missing or null is absent), a member of the wrong JSON type fails the decoding, the
// rest (hooks, templates, files) is ignored.
#pragma once

#include "Dorvane/client/JSONValue.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::helm {

struct HelmReleasePayload {
    /// The dates stay texts; HelmModel::parseDate reads them where they are shown.
    struct Info {
        std::optional<std::string> status;
        std::optional<std::string> firstDeployed;
        std::optional<std::string> lastDeployed;
        std::optional<std::string> deleted;
        std::optional<std::string> description;
        std::optional<std::string> notes;
    };
    struct ChartMeta {
        std::optional<std::string> name;
        std::optional<std::string> version;
        std::optional<std::string> appVersion;
        std::optional<std::string> description;
        std::optional<std::string> home;
        std::optional<std::vector<std::string>> sources;
    };
    struct Chart {
        std::optional<ChartMeta> metadata;
        std::optional<client::JSONValue> values; // the chart's default values
    };

    std::optional<std::string> name;
    std::optional<std::string> namespaceName;
    std::optional<std::int64_t> version;
    std::optional<Info> info;
    std::optional<Chart> chart;
    std::optional<client::JSONValue> config; // the values the user supplied
    std::optional<std::string> manifest;

    /// Throws a DecodingError for a record of the wrong shape.
    static HelmReleasePayload fromJSON(const boost::json::value& value);
};

} // namespace dorvane::helm
