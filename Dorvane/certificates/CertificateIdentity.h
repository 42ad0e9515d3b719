// Certificates from the bytes of a Secret entry, a CA bundle or a kubeconfig field, and the identity
// texts every record carries.
#pragma once

#include "Platform/kube/Iso8601.h"
#include "Platform/x509/Certificate.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dorvane::certificates {

class CertificateParseCache;

/// PEM when the bytes are UTF-8 holding "-----BEGIN": every readable "CERTIFICATE" block in order,
/// other labels and broken blocks skipped (never a DER fallback); otherwise the bytes as one DER
/// certificate. A certificate with a negative serial is not read. Empty when nothing could be read.
/// With `parsed`, a certificate it holds is taken from it and one parsed here is kept there.
std::vector<x509::Certificate> parseCertificateBundle(std::span<const std::uint8_t> bytes,
                                                      CertificateParseCache* parsed = nullptr);
std::vector<x509::Certificate> parseCertificateBundle(std::string_view bytes, CertificateParseCache* parsed = nullptr);

/// The subject-alternative-name texts: DNS names and URIs as encoded, IPv4 dotted, other
/// addresses as hexadecimal bytes joined by ":"; e-mail addresses and the rest skipped.
std::vector<std::string> sanEntries(const x509::Certificate& certificate);
/// The serial's bytes as lower-case hex pairs joined by ":" ("0a:1b:ff"); zero gives "".
std::string serialHex(const x509::Certificate& certificate);
/// SHA-256 of the DER encoding, 64 lower-case hex digits.
std::string sha256Fingerprint(const x509::Certificate& certificate);
/// The first of each fingerprint, in order.
std::vector<x509::Certificate> uniqueCertificates(std::vector<x509::Certificate> certificates);

kube::Timestamp validityStart(const x509::Certificate& certificate);
kube::Timestamp validityEnd(const x509::Certificate& certificate);

} // namespace dorvane::certificates
