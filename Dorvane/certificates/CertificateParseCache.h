// The certificates one list's decoding has read, by their DER bytes: a CA that stands in every
// Secret's chain or every webhook's bundle is parsed once, and its copies share the parsed fields.
// Used by one thread at a time (one list is decoded where it was read).
#pragma once

#include "Platform/x509/Certificate.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace dorvane::certificates {

class CertificateParseCache {
public:
    /// The certificate of `der` read before, if any.
    std::optional<x509::Certificate> find(std::span<const std::uint8_t> der) const;
    void keep(const x509::Certificate& certificate);
    /// How many different certificates it holds.
    std::size_t size() const { return parsed_.size(); }

private:
    // Keyed by a view of the kept certificate's own DER bytes, which its shared fields hold in place.
    std::unordered_map<std::string_view, x509::Certificate> parsed_;
};

} // namespace dorvane::certificates
