#include "Dorvane/tables/PodBrowsePreferences.h"

#include <boost/json/parse.hpp>

namespace dorvane::tables {
namespace {

const boost::json::value* member(const boost::json::object& object, std::string_view key)
{
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->value();
}

} // namespace

boost::json::value jsonObjectOf(const boost::json::value& stored)
{
    if (!stored.is_string())
        return stored;
    boost::system::error_code error;
    boost::json::value parsed = boost::json::parse(stored.get_string(), error);
    return error ? boost::json::value() : parsed;
}

boost::json::value PodBrowsePreferences::toJSON() const
{
    boost::json::object sortObject;
    sortObject["column"] = sort.column;
    sortObject["reverse"] = sort.reverse;
    sortObject["compatibility"] = PodBrowseSort::rawValue(sort.compatibility);
    if (sort.schemaType)
        sortObject["schemaType"] = *sort.schemaType;
    boost::json::object object;
    object["version"] = version;
    object["filter"] = filter;
    object["sort"] = std::move(sortObject);
    object["metrics"] = metrics;
    object["wide"] = wide;
    return object;
}

std::optional<PodBrowsePreferences> PodBrowsePreferences::fromJSON(const boost::json::value& stored)
{
    boost::json::value value = jsonObjectOf(stored);
    if (!value.is_object())
        return std::nullopt;
    const boost::json::object& object = value.get_object();
    const boost::json::value* version = member(object, "version");
    const boost::json::value* filter = member(object, "filter");
    const boost::json::value* sort = member(object, "sort");
    const boost::json::value* metrics = member(object, "metrics");
    const boost::json::value* wide = member(object, "wide");
    if (!version || !version->is_int64() || !filter || !filter->is_string() || !sort || !sort->is_object() ||
        !metrics || !metrics->is_bool() || !wide || !wide->is_bool())
        return std::nullopt;
    const boost::json::object& sortObject = sort->get_object();
    const boost::json::value* column = member(sortObject, "column");
    const boost::json::value* reverse = member(sortObject, "reverse");
    const boost::json::value* compatibility = member(sortObject, "compatibility");
    const boost::json::value* schemaType = member(sortObject, "schemaType");
    if (!column || !column->is_string() || !reverse || !reverse->is_bool() || !compatibility ||
        !compatibility->is_string() || (schemaType && !schemaType->is_string() && !schemaType->is_null()))
        return std::nullopt;
    std::optional<PodBrowseSort::Compatibility> known = PodBrowseSort::compatibilityNamed(compatibility->get_string());
    if (!known)
        return std::nullopt;
    PodBrowsePreferences preferences;
    preferences.version = version->get_int64();
    preferences.filter = filter->get_string();
    preferences.sort.column = column->get_string();
    preferences.sort.reverse = reverse->get_bool();
    preferences.sort.compatibility = *known;
    if (schemaType && schemaType->is_string())
        preferences.sort.schemaType = std::string(schemaType->get_string());
    preferences.metrics = metrics->get_bool();
    preferences.wide = wide->get_bool();
    return preferences;
}

} // namespace dorvane::tables
