#include "Dorvane/certificates/WireDecoding.h"

#include "Platform/kube/Base64.h"

#include <algorithm>

namespace dorvane::certificates::wire {
namespace {

bool isStrictStandardBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return false;
    const auto fill = text.find('=');
    if (fill != std::string_view::npos && (fill + 2 < text.size() || text.substr(fill).find_first_not_of('=') != std::string_view::npos))
        return false;
    return std::all_of(text.begin(), text.begin() + std::ptrdiff_t(fill == std::string_view::npos ? text.size() : fill),
                       [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                  c == '+' || c == '/';
                       });
}

} // namespace

std::optional<std::string> optionalBytes(const boost::json::object& object, std::string_view key, const CodingPath& path)
{
    const auto* value = client::json::optional(object, key);
    if (!value)
        return std::nullopt;
    const CodingPath here(path, key);
    const auto text = client::json::asString(*value, here);
    std::optional<std::string> decoded;
    if (isStrictStandardBase64(text))
        decoded = text.empty() ? std::string() : kube::decodeBase64(text);
    if (!decoded)
        client::json::fail(kube::DecodingError::Kind::dataCorrupted, here,
                           "Encountered Data is not valid Base64.");
    return decoded;
}

ServiceReference decodeServiceReference(const boost::json::object& object, const CodingPath& path)
{
    return {client::json::optionalString(object, "namespace", path), client::json::optionalString(object, "name", path),
            client::json::optionalInt64(object, "port", path)};
}

ClientConfig decodeClientConfig(const boost::json::object& object, const CodingPath& path)
{
    return {optionalBytes(object, "caBundle", path), wire::object(object, "service", path, decodeServiceReference)};
}

std::optional<std::map<std::string, std::string>> optionalStringMap(const boost::json::object& object,
                                                                    std::string_view key, const CodingPath& path)
{
    const auto* value = client::json::optional(object, key);
    if (!value)
        return std::nullopt;
    const CodingPath here(path, key);
    std::map<std::string, std::string> map;
    for (const auto& member : client::json::asObject(*value, here)) {
        const CodingPath at(here, member.key());
        map.emplace(member.key(), client::json::asString(member.value(), at));
    }
    return map;
}

} // namespace dorvane::certificates::wire
