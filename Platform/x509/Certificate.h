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
    // The last common name of the subject, if it has one.
    const std::optional<std::string>& subjectCommonName() const { return subjectCommonName_; }
    // Upper-case hexadecimal, no separators.
    const std::string& serialNumber() const { return serialNumber_; }
    std::chrono::system_clock::time_point notBefore() const { return notBefore_; }
    std::chrono::system_clock::time_point notAfter() const { return notAfter_; }
    // Subject alternative names: DNS names as written, IP addresses in their usual text form.
    const std::vector<std::string>& dnsNames() const { return dnsNames_; }
    const std::vector<std::string>& ipAddresses() const { return ipAddresses_; }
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
    std::optional<std::string> subjectCommonName_;
    std::string serialNumber_;
    std::chrono::system_clock::time_point notBefore_;
    std::chrono::system_clock::time_point notAfter_;
    std::vector<std::string> dnsNames_;
    std::vector<std::string> ipAddresses_;
    std::array<std::uint8_t, 32> sha256_{};
};

} // namespace dorvane::x509
