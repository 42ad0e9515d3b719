// The GET of one release Secret: its data, each value's base64 decoded into bytes while the body is
// decoded, and the unwrapping of the release record inside (base64 text, one gzip member, JSON).
#pragma once

#include "Dorvane/helm/HelmReleasePayload.h"

#include <boost/json/value.hpp>

#include <map>
#include <optional>
#include <string>

namespace dorvane::helm {

struct HelmSecretPayload {
    std::optional<std::map<std::string, std::string>> data; // key → bytes

    /// Throws a DecodingError for a wrong shape or a data value that is not base64.
    static HelmSecretPayload fromJSON(const boost::json::value& value);

    /// The release record under "release": throws HelmDecodeError (missingPayload, badEncoding, and
    /// badRecord for the record's JSON layer) or client::GunzipError.
    HelmReleasePayload release() const;

    /// What a typed GET decodes a Secret body into: the record already unwrapped, so that the base64,
    /// gzip and JSON work runs where the body was read, off the main thread.
    struct Unwrapped {
        HelmReleasePayload payload;
        static Unwrapped fromJSON(const boost::json::value& value) { return {HelmSecretPayload::fromJSON(value).release()}; }
    };
};

} // namespace dorvane::helm
