// The decoding rules the source list mirrors add to the client's: byte fields in strict standard
// Base64, maps of text to text, and lists decoded element by element. Missing and null are absent;
// a present value of another type fails the whole document.
#pragma once

#include "Dorvane/certificates/ItemField.h"
#include "Dorvane/client/JSONDecoding.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::certificates::wire {

using client::json::CodingPath;

/// A reference to the Service that backs a webhook, an APIService or a conversion webhook.
struct ServiceReference {
    std::optional<std::string> namespaceName;
    std::optional<std::string> name;
    std::optional<std::int64_t> port;
};
ServiceReference decodeServiceReference(const boost::json::object& object, const CodingPath& path);
inline constexpr ItemField serviceReferenceFields[] = {{"namespace"}, {"name"}, {"port"}};

/// A client configuration: the CA bundle and the Service (a URL is not read).
struct ClientConfig {
    std::optional<std::string> caBundle;
    std::optional<ServiceReference> service;
};
ClientConfig decodeClientConfig(const boost::json::object& object, const CodingPath& path);
inline constexpr ItemField clientConfigFields[] = {{"caBundle"}, {"service", serviceReferenceFields}};

/// Strict standard Base64 (alphabet, "=" fill, a length that is a multiple of four).
std::optional<std::string> optionalBytes(const boost::json::object& object, std::string_view key, const CodingPath& path);
std::optional<std::map<std::string, std::string>> optionalStringMap(const boost::json::object& object,
                                                                    std::string_view key, const CodingPath& path);

/// The object under `key` decoded by `decode(object, path)`; absent when missing or null.
template <typename Decode>
auto object(const boost::json::object& parent, std::string_view key, const CodingPath& path, Decode decode)
{
    return client::json::optionalObject(parent, key, path, decode);
}

/// The list under `key`, each element an object decoded by `decode(object, path)`.
template <typename Decode>
auto objects(const boost::json::object& parent, std::string_view key, const CodingPath& path, Decode decode)
    -> std::optional<std::vector<decltype(decode(parent, path))>>
{
    return client::json::optionalArray(parent, key, path, [&](const boost::json::value& value, const CodingPath& at) {
        return decode(client::json::asObject(value, at), at);
    });
}

} // namespace dorvane::certificates::wire
