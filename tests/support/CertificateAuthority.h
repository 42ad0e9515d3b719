// A throw-away certificate authority made at start: EC P-256 keys, SHA-256 signatures.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kubetest {

struct IssuedCertificate {
    std::string certPem;
    std::string keyPem;
};

class CertificateAuthority {
public:
    explicit CertificateAuthority(const std::string& commonName);
    ~CertificateAuthority();
    CertificateAuthority(const CertificateAuthority&) = delete;
    CertificateAuthority& operator=(const CertificateAuthority&) = delete;

    const std::string& certPem() const { return certPem_; }

    // A serving certificate for the given DNS names and IP addresses.
    IssuedCertificate issueServer(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ips);
    // A client certificate: the common name is the user, the organisations its groups; valid from an
    // hour ago for `validFor` from now.
    IssuedCertificate issueClient(const std::string& commonName, const std::vector<std::string>& organisations,
                                  std::chrono::seconds validFor = std::chrono::hours(24 * 365));

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::string certPem_;
    long serial_ = 1;
};

}  // namespace kubetest
