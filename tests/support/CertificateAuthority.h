// A throw-away certificate authority made at start: EC P-256 keys, SHA-256 signatures.
#pragma once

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
    // A client certificate: the common name is the user, the organisations its groups.
    IssuedCertificate issueClient(const std::string& commonName, const std::vector<std::string>& organisations);

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::string certPem_;
    long serial_ = 1;
};

}  // namespace kubetest
