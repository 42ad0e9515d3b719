#include "Dorvane/certificates/CertificateIdentity.h"

#include "Dorvane/certificates/CertificateParseCache.h"
#include "Dorvane/client/Utf8.h"
#include "Platform/x509/PemBlocks.h"

#include <chrono>
#include <unordered_set>

namespace dorvane::certificates {
namespace {

std::optional<x509::Certificate> certificateFromDer(std::span<const std::uint8_t> der, CertificateParseCache* parsed)
{
    if (parsed)
        if (auto known = parsed->find(der))
            return known;
    auto certificate = x509::Certificate::fromDer(der);
    if (certificate && certificate->hasNegativeSerial())
        return std::nullopt;
    if (certificate && parsed)
        parsed->keep(*certificate);
    return certificate;
}

std::string hexBytePairs(std::span<const std::uint8_t> bytes, const char* separator)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            text += separator;
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

} // namespace

std::vector<x509::Certificate> parseCertificateBundle(std::string_view bytes, CertificateParseCache* parsed)
{
    return parseCertificateBundle(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), parsed);
}

std::vector<x509::Certificate> parseCertificateBundle(std::span<const std::uint8_t> bytes, CertificateParseCache* parsed)
{
    std::vector<x509::Certificate> certificates;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Invalid sequences are what the lossy decoding changes.
    if (text.find("-----BEGIN") != std::string_view::npos && client::decodeUtf8Lossy(text) == text) {
        for (const auto& block : x509::readPemBlocks(text).blocks)
            if (block.label == "CERTIFICATE")
                if (auto certificate = certificateFromDer(block.bytes, parsed))
                    certificates.push_back(std::move(*certificate));
        return certificates;
    }
    if (auto certificate = certificateFromDer(bytes, parsed))
        certificates.push_back(std::move(*certificate));
    return certificates;
}

std::vector<std::string> sanEntries(const x509::Certificate& certificate)
{
    return certificate.alternativeNameEntries();
}

std::string serialHex(const x509::Certificate& certificate) { return hexBytePairs(certificate.serialBytes(), ":"); }

std::string sha256Fingerprint(const x509::Certificate& certificate)
{
    return hexBytePairs(certificate.sha256Fingerprint(), "");
}

std::vector<x509::Certificate> uniqueCertificates(std::vector<x509::Certificate> certificates)
{
    std::vector<x509::Certificate> kept;
    std::unordered_set<std::string> seen;
    for (auto& certificate : certificates)
        if (seen.insert(sha256Fingerprint(certificate)).second)
            kept.push_back(std::move(certificate));
    return kept;
}

kube::Timestamp validityStart(const x509::Certificate& certificate)
{
    return std::chrono::time_point_cast<kube::Timestamp::duration>(certificate.notBefore());
}

kube::Timestamp validityEnd(const x509::Certificate& certificate)
{
    return std::chrono::time_point_cast<kube::Timestamp::duration>(certificate.notAfter());
}

} // namespace dorvane::certificates
