// Certificates made on the spot for tests: EC P-256 keys, SHA-256 signatures, any validity window.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace dorvane::x509::testing {

struct CertificateSpec {
    std::string commonName = {};
    std::vector<std::string> dnsNames = {};
    std::vector<std::string> ipAddresses = {};
    std::chrono::seconds notBeforeOffset = std::chrono::hours(-1); // from now
    std::chrono::seconds notAfterOffset = std::chrono::hours(24);
    bool isAuthority = false;
    long serial = 1;
    std::vector<std::string> uris = {};
    std::vector<std::string> emails = {};
    // When set, the validity is taken from `reference` plus the offsets instead of from now.
    std::optional<std::chrono::system_clock::time_point> reference = {};
    // Subject attributes after the common name, such as {"CN", "second"}.
    std::vector<std::pair<std::string, std::string>> extraSubject = {};
};

class TestCertificate {
public:
    // Signed by `issuer`, or by its own key when there is none.
    static TestCertificate make(const CertificateSpec& spec, const TestCertificate* issuer = nullptr)
    {
        TestCertificate made;
        made.key_.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
        made.cert_.reset(X509_new(), X509_free);
        X509* cert = made.cert_.get();
        check(made.key_ && cert, "allocate");
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), spec.serial);
        if (spec.reference) {
            const auto base = std::chrono::system_clock::to_time_t(*spec.reference);
            ASN1_TIME_set(X509_getm_notBefore(cert), base + std::time_t(spec.notBeforeOffset.count()));
            ASN1_TIME_set(X509_getm_notAfter(cert), base + std::time_t(spec.notAfterOffset.count()));
        } else {
            X509_gmtime_adj(X509_getm_notBefore(cert), long(spec.notBeforeOffset.count()));
            X509_gmtime_adj(X509_getm_notAfter(cert), long(spec.notAfterOffset.count()));
        }
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Dorvane Tests"),
                                   -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(spec.commonName.c_str()), -1, -1, 0);
        for (const auto& [field, value] : spec.extraSubject)
            X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->cert_.get()) : name);
        X509_set_pubkey(cert, made.key_.get());
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer ? issuer->cert_.get() : cert, cert, nullptr, nullptr, 0);
        addExtension(cert, context, NID_basic_constraints, spec.isAuthority ? "critical,CA:TRUE" : "CA:FALSE");
        addExtension(cert, context, NID_key_usage,
                     spec.isAuthority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
        std::string alternatives;
        for (const auto& dns : spec.dnsNames)
            alternatives += (alternatives.empty() ? "DNS:" : ",DNS:") + dns;
        for (const auto& ip : spec.ipAddresses)
            alternatives += (alternatives.empty() ? "IP:" : ",IP:") + ip;
        for (const auto& email : spec.emails)
            alternatives += (alternatives.empty() ? "email:" : ",email:") + email;
        for (const auto& uri : spec.uris)
            alternatives += (alternatives.empty() ? "URI:" : ",URI:") + uri;
        if (!alternatives.empty())
            addExtension(cert, context, NID_subject_alt_name, alternatives);
        EVP_PKEY* signer = issuer ? issuer->key_.get() : made.key_.get();
        check(X509_sign(cert, signer, EVP_sha256()) > 0, "sign");
        return made;
    }

    std::string certPem() const
    {
        return toPem([this](BIO* bio) { return PEM_write_bio_X509(bio, cert_.get()); });
    }
    std::string keyPem() const
    {
        return toPem([this](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
    }
    std::vector<std::uint8_t> der() const
    {
        unsigned char* bytes = nullptr;
        const int length = i2d_X509(cert_.get(), &bytes);
        check(length > 0, "encode");
        std::vector<std::uint8_t> out(bytes, bytes + length);
        OPENSSL_free(bytes);
        return out;
    }

private:
    static void check(bool ok, const char* what)
    {
        if (!ok)
            throw std::runtime_error(std::string("test certificate: cannot ") + what);
    }
    static void addExtension(X509* cert, X509V3_CTX& context, int nid, const std::string& value)
    {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
        check(extension != nullptr, "make an extension");
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    template <typename Write>
    static std::string toPem(Write write)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        check(bio && write(bio.get()) == 1, "write PEM");
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, std::size_t(size));
    }

    std::shared_ptr<EVP_PKEY> key_;
    std::shared_ptr<X509> cert_;
};

} // namespace dorvane::x509::testing
