#include "Dorvane/helm/HelmReleasePayload.h"

#include "Dorvane/client/JSONDecoding.h"

namespace dorvane::helm {

using namespace client::json;

namespace {

std::optional<client::JSONValue> optionalValue(const boost::json::object& object, std::string_view key)
{
    const auto* value = optional(object, key);
    if (!value)
        return std::nullopt;
    return client::JSONValue::fromJSON(*value);
}

HelmReleasePayload::Info decodeInfo(const boost::json::object& object, const CodingPath& path)
{
    return {optionalString(object, "status", path),        optionalString(object, "first_deployed", path),
            optionalString(object, "last_deployed", path), optionalString(object, "deleted", path),
            optionalString(object, "description", path),   optionalString(object, "notes", path)};
}

HelmReleasePayload::ChartMeta decodeChartMeta(const boost::json::object& object, const CodingPath& path)
{
    return {optionalString(object, "name", path),        optionalString(object, "version", path),
            optionalString(object, "appVersion", path),  optionalString(object, "description", path),
            optionalString(object, "home", path),        optionalStringArray(object, "sources", path)};
}

HelmReleasePayload::Chart decodeChart(const boost::json::object& object, const CodingPath& path)
{
    return {optionalObject(object, "metadata", path, decodeChartMeta), optionalValue(object, "values")};
}

} // namespace

HelmReleasePayload HelmReleasePayload::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    HelmReleasePayload payload;
    payload.name = optionalString(object, "name", root);
    payload.namespaceName = optionalString(object, "namespace", root);
    payload.version = optionalInt64(object, "version", root);
    payload.info = optionalObject(object, "info", root, decodeInfo);
    payload.chart = optionalObject(object, "chart", root, decodeChart);
    payload.config = optionalValue(object, "config");
    payload.manifest = optionalString(object, "manifest", root);
    return payload;
}

} // namespace dorvane::helm
