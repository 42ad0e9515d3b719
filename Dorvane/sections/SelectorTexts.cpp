#include "Dorvane/sections/SelectorTexts.h"

#include "Dorvane/sections/SectionFields.h"

#include <boost/json/serialize.hpp>

namespace dorvane::sections {

LabelSelector LabelSelector::fromJSON(const boost::json::value& value, const std::string& path)
{
    const Fields fields(value, path);
    LabelSelector selector;
    selector.matchLabels = fields.stringMap("matchLabels");
    for (const auto& expression : objectArray(fields, "matchExpressions"))
        selector.matchExpressions.push_back(
            {expression.requiredString("key"), expression.requiredString("operator"), expression.stringArray("values")});
    return selector;
}

IntOrString IntOrString::fromJSON(const boost::json::value& value, const std::string& path)
{
    const kube::json::CodingPath here(path);
    if (value.is_string())
        return {kube::json::asString(value, here)};
    return {kube::json::asInt64(value, here)};
}

std::optional<std::string> labelSelectorString(const std::optional<LabelSelector>& selector)
{
    if (!selector)
        return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& [key, value] : selector->matchLabels)
        parts.push_back(key + "=" + value);
    for (const auto& requirement : selector->matchExpressions) {
        const std::string values = joined(requirement.values, ",");
        if (requirement.op == "In")
            parts.push_back(requirement.key + " in (" + values + ")");
        else if (requirement.op == "NotIn")
            parts.push_back(requirement.key + " notin (" + values + ")");
        else if (requirement.op == "Exists")
            parts.push_back(requirement.key);
        else if (requirement.op == "DoesNotExist")
            parts.push_back("!" + requirement.key);
    }
    if (parts.empty())
        return std::nullopt;
    return joined(parts, ",");
}

std::string intOrStringText(const IntOrString& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value.value))
        return std::to_string(*number);
    std::string text = boost::json::serialize(boost::json::value(std::get<std::string>(value.value)));
    const auto first = text.find_first_not_of('"');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of('"');
    return text.substr(first, last - first + 1);
}

} // namespace dorvane::sections
