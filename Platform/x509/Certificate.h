// One parsed X.509 certificate as a plain value: its DER encoding and the fields the application
// reads of it. Parsed once with OpenSSL; no OpenSSL object outlives the parse. The fields never
// change after the parse, so copies share them: a chain copied into many records costs no bytes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dorvane::x509 {

class Certificate {
public:
    // Parses a DER certificate. None when it does not parse or bytes remain after the encoding.
    static std::optional<Certificate> fromDer(std::span<const std::uint8_t> der);

    const std::vector<std::uint8_t>& der() const { return fields_->der; }
    // Distinguished names in RFC 2253 form, non-ASCII characters kept as UTF-8.
    const std::string& subject() const { return fields_->subject; }
    const std::string& issuer() const { return fields_->issuer; }
    // The names in RFC 4514 text form: the last RDN first, "CN", "C", "L", "ST", "O", "OU", "STREET",
    // "DC" and "E" by name and other attributes by dotted OID, values with the section 2.4 escapes.
    const std::string& subjectText() const { return fields_->subjectText; }
    const std::string& issuerText() const { return fields_->issuerText; }
    // The last common name of the subject or issuer, if it has one, read from the parsed name (so a
    // comma in it stays part of it).
    const std::optional<std::string>& subjectCommonName() const { return fields_->subjectCommonName; }
    const std::optional<std::string>& issuerCommonName() const { return fields_->issuerCommonName; }
    // Upper-case hexadecimal, no separators.
    const std::string& serialNumber() const { return fields_->serialNumber; }
    // The serial's magnitude, big-endian, without leading zero bytes (a zero serial is empty).
    const std::vector<std::uint8_t>& serialBytes() const { return fields_->serialBytes; }
    bool hasNegativeSerial() const { return fields_->negativeSerial; }
    std::chrono::system_clock::time_point notBefore() const { return fields_->notBefore; }
    std::chrono::system_clock::time_point notAfter() const { return fields_->notAfter; }
    // Subject alternative names: DNS names as written, IP addresses in their usual text form.
    const std::vector<std::string>& dnsNames() const { return fields_->dnsNames; }
    const std::vector<std::string>& ipAddresses() const { return fields_->ipAddresses; }
    // Every DNS name, URI and IP address of the subject alternative names in their order: DNS names
    // and URIs as encoded, four-byte addresses dotted, others as hexadecimal bytes joined by ":".
    // Empty when the extension does not parse or a DNS name or URI holds a byte above 0x7f.
    const std::vector<std::string>& alternativeNameEntries() const { return fields_->alternativeNameEntries; }
    const std::array<std::uint8_t, 32>& sha256Fingerprint() const { return fields_->sha256; }
    // The fingerprint as upper-case hexadecimal byte pairs joined by ":".
    std::string sha256FingerprintText() const;

    bool isSelfIssued() const { return fields_->subject == fields_->issuer; }
    bool isValidAt(std::chrono::system_clock::time_point when) const
    {
        return fields_->notBefore <= when && when <= fields_->notAfter;
    }

    friend bool operator==(const Certificate& a, const Certificate& b) { return a.fields_ == b.fields_ || a.der() == b.der(); }

private:
    struct Fields {
        std::vector<std::uint8_t> der;
        std::string subject;
        std::string issuer;
        std::string subjectText;
        std::string issuerText;
        std::optional<std::string> subjectCommonName;
        std::optional<std::string> issuerCommonName;
        std::string serialNumber;
        std::vector<std::uint8_t> serialBytes;
        bool negativeSerial = false;
        std::chrono::system_clock::time_point notBefore;
        std::chrono::system_clock::time_point notAfter;
        std::vector<std::string> dnsNames;
        std::vector<std::string> ipAddresses;
        std::vector<std::string> alternativeNameEntries;
        std::array<std::uint8_t, 32> sha256{};
    };
    explicit Certificate(std::shared_ptr<const Fields> fields) : fields_(std::move(fields)) {}

    std::shared_ptr<const Fields> fields_; // never null
};

} // namespace dorvane::x509
