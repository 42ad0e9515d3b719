#include "Dorvane/certificates/CertificateParseCache.h"

namespace dorvane::certificates {
namespace {

std::string_view bytesView(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

std::optional<x509::Certificate> CertificateParseCache::find(std::span<const std::uint8_t> der) const
{
    const auto found = parsed_.find(bytesView(der));
    return found == parsed_.end() ? std::nullopt : std::optional(found->second);
}

void CertificateParseCache::keep(const x509::Certificate& certificate)
{
    parsed_.try_emplace(bytesView(certificate.der()), certificate);
}

} // namespace dorvane::certificates
