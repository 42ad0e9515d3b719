// One parsed X.509 certificate as a plain value: its DER encoding and the fields the application
// reads of it. Parsed once with OpenSSL; no OpenSSL object outlives the parse.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dorvane::x509 {

class Certificate {
public:
    // Parses a DER certificate. None when it does not parse or bytes remain after the encoding.
    static std::optional<Certificate> fromDer(std::span<const std::uint8_t> der);

    const std::vector<std::uint8_t>& der() const { return der_; }
    // Distinguished names in RFC 2253 form, non-ASCII characters kept as UTF-8.
    const std::string& subject() const { return subject_; }
    const std::string& issuer() const { return issuer_; }
    // The names in RFC 4514 text form: the last RDN first, "CN", "C", "L", "ST", "O", "OU", "STREET",
    // "DC" and "E" by name and other attributes by dotted OID, values with the section 2.4 escapes.
    const std::string& subjectText() const { return subjectText_; }
    const std::string& issuerText() const { return issuerText_; }
    // The last common name of the subject or issuer, if it has one, read from the parsed name (so a
    // comma in it stays part of it).
    const std::optional<std::string>& subjectCommonName() const { return subjectCommonName_; }
    const std::optional<std::string>& issuerCommonName() const { return issuerCommonName_; }
    // Upper-case hexadecimal, no separators.
    const std::string& serialNumber() const { return serialNumber_; }
    // The serial's magnitude, big-endian, without leading zero bytes (a zero serial is empty).
    const std::vector<std::uint8_t>& serialBytes() const { return serialBytes_; }
    bool hasNegativeSerial() const { return negativeSerial_; }
    std::chrono::system_clock::time_point notBefore() const { return notBefore_; }
    std::chrono::system_clock::time_point notAfter() const { return notAfter_; }
    // Subject alternative names: DNS names as written, IP addresses in their usual text form.
    const std::vector<std::string>& dnsNames() const { return dnsNames_; }
    const std::vector<std::string>& ipAddresses() const { return ipAddresses_; }
    // Every DNS name, URI and IP address of the subject alternative names in their order: DNS names
    // and URIs as encoded, four-byte addresses dotted, others as hexadecimal bytes joined by ":".
    // Empty when the extension does not parse or a DNS name or URI holds a byte above 0x7f.
    const std::vector<std::string>& alternativeNameEntries() const { return alternativeNameEntries_; }
    const std::array<std::uint8_t, 32>& sha256Fingerprint() const { return sha256_; }
    // The fingerprint as upper-case hexadecimal byte pairs joined by ":".
    std::string sha256FingerprintText() const;

    bool isSelfIssued() const { return subject_ == issuer_; }
    bool isValidAt(std::chrono::system_clock::time_point when) const
    {
        return notBefore_ <= when && when <= notAfter_;
    }

    friend bool operator==(const Certificate& a, const Certificate& b) { return a.der_ == b.der_; }

private:
    Certificate() = default;

    std::vector<std::uint8_t> der_;
    std::string subject_;
    std::string issuer_;
    std::string subjectText_;
    std::string issuerText_;
    std::optional<std::string> subjectCommonName_;
    std::optional<std::string> issuerCommonName_;
    std::string serialNumber_;
    std::vector<std::uint8_t> serialBytes_;
    bool negativeSerial_ = false;
    std::chrono::system_clock::time_point notBefore_;
    std::chrono::system_clock::time_point notAfter_;
    std::vector<std::string> dnsNames_;
    std::vector<std::string> ipAddresses_;
    std::vector<std::string> alternativeNameEntries_;
    std::array<std::uint8_t, 32> sha256_{};
};

} // namespace dorvane::x509
