#include "Dorvane/helm/HelmSecretPayload.h"

#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/Gunzip.h"
#include "Dorvane/client/JSONDecoding.h"
#include "Dorvane/helm/HelmDecodeError.h"
#include "Dorvane/helm/ReleaseRecordReader.h"
#include "Platform/kube/Base64.h"

#include <algorithm>

namespace dorvane::helm {

using namespace client::json;

HelmSecretPayload HelmSecretPayload::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    HelmSecretPayload secret;
    secret.data = optionalObject(object, "data", root, [](const boost::json::object& data, const CodingPath& path) {
        std::map<std::string, std::string> bytes;
        for (const auto& [key, text] : data) {
            const CodingPath here(path, std::string_view(key));
            // A string is read in place, not copied as asString would; anything else fails as there.
            if (!text.is_string())
                asString(text, here);
            auto decoded = kube::decodeStrictBase64(std::string_view(text.get_string()));
            if (!decoded)
                fail(client::DecodingError::Kind::dataCorrupted, here, "Encountered Data is not valid Base64.");
            bytes.emplace(std::string(key), std::move(*decoded));
        }
        return bytes;
    });
    return secret;
}

HelmReleasePayload HelmSecretPayload::release() const
{
    if (!data)
        throw HelmDecodeError(HelmDecodeError::Kind::missingPayload);
    const auto found = data->find("release");
    if (found == data->end())
        throw HelmDecodeError(HelmDecodeError::Kind::missingPayload);
    const auto member = kube::decodeStrictBase64(found->second);
    if (!member)
        throw HelmDecodeError(HelmDecodeError::Kind::badEncoding);
    // The record inflates straight into its reader, a gzip failure told before a JSON one.
    ReleaseRecordReader reader(
        std::min<std::size_t>(client::Gunzip::maximumSize, member->size() * client::Gunzip::startingRatio));
    client::Gunzip::decompress(*member, [&](std::string_view part) { reader.write(part); });
    return reader.finish();
}

} // namespace dorvane::helm
