#include "Dorvane/helm/HelmDecodeError.h"

#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/Gunzip.h"

namespace dorvane::helm {

namespace {
std::string decodeErrorSentence(HelmDecodeError::Kind kind, const std::string& field)
{
    switch (kind) {
    case HelmDecodeError::Kind::missingPayload: return "The Secret holds no release record.";
    case HelmDecodeError::Kind::badEncoding: return "The release record is not valid base64 text.";
    case HelmDecodeError::Kind::badRecord:
        if (field.empty())
            return "The release record is not a JSON object.";
        return "The release record's field \"" + field + "\" has an unexpected value.";
    }
    return {};
}
} // namespace

HelmDecodeError::HelmDecodeError(Kind kind, std::string field)
    : std::runtime_error(decodeErrorSentence(kind, field)), kind_(kind), field_(std::move(field))
{
}

namespace {
std::string gzipSentence(client::GunzipError::Kind kind)
{
    using Kind = client::GunzipError::Kind;
    switch (kind) {
    case Kind::notGzip: return "The release record is not gzip-compressed.";
    case Kind::truncated: return "The release record's compressed data is cut short.";
    case Kind::corrupt: return "The release record's compressed data is damaged.";
    case Kind::tooLarge:
        return "The release record is larger than " + std::to_string(client::Gunzip::maximumSize / (1024 * 1024)) +
               " MiB once decompressed.";
    }
    return {};
}
} // namespace

std::optional<std::string> payloadFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HelmDecodeError& error) {
        return error.description();
    } catch (const client::GunzipError& error) {
        return gzipSentence(error.kind());
    } catch (const client::DecodingError& error) {
        // The Secret's own body: the record inside was never reached.
        if (error.kind() == client::DecodingError::Kind::dataCorrupted && error.path().starts_with("data."))
            return "The Secret's data is not valid base64 text.";
        return "The server's answer is not a readable Secret.";
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace dorvane::helm
