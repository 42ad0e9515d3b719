#include "tests/support/CertificateAuthority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace kubetest {
namespace {

struct KeyFree { void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); } };
struct CertFree { void operator()(X509* cert) const { X509_free(cert); } };
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificate authority: ") + what);
}

KeyPtr makeKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "cannot make a key");
    return key;
}

std::string keyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    check(PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "cannot write a key");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string certPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    check(PEM_write_bio_X509(bio, cert) == 1, "cannot write a certificate");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "cannot make an extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr makeCert(long serial, const std::string& commonName, const std::vector<std::string>& organisations,
                 EVP_PKEY* subjectKey, std::chrono::seconds validFor = std::chrono::hours(24 * 365)) {
    CertPtr cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, so clock skew between threads or processes never matters.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(validFor.count()));
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    for (const auto& organisation : organisations)
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(organisation.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    return cert;
}

}  // namespace

struct CertificateAuthority::Keys {
    KeyPtr key;
    CertPtr cert;
};

CertificateAuthority::CertificateAuthority(const std::string& commonName) : keys_(std::make_unique<Keys>()) {
    keys_->key = makeKey();
    keys_->cert = makeCert(serial_++, commonName, {}, keys_->key.get());
    X509_set_issuer_name(keys_->cert.get(), X509_get_subject_name(keys_->cert.get()));
    addExtension(keys_->cert.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(keys_->cert.get(), keys_->cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
    addExtension(keys_->cert.get(), keys_->cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(keys_->cert.get(), keys_->key.get(), EVP_sha256()) > 0, "cannot sign the CA");
    certPem_ = kubetest::certPem(keys_->cert.get());
}

CertificateAuthority::~CertificateAuthority() = default;

IssuedCertificate CertificateAuthority::issueServer(const std::vector<std::string>& dnsNames,
                                                    const std::vector<std::string>& ips) {
    KeyPtr key = makeKey();
    CertPtr cert = makeCert(serial_++, dnsNames.empty() ? "kube-apiserver" : dnsNames.front(), {}, key.get());
    X509_set_issuer_name(cert.get(), X509_get_subject_name(keys_->cert.get()));
    std::string sans;
    for (const auto& dns : dnsNames) sans += (sans.empty() ? "DNS:" : ",DNS:") + dns;
    for (const auto& ip : ips) sans += (sans.empty() ? "IP:" : ",IP:") + ip;
    addExtension(cert.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), keys_->cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), keys_->cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), keys_->cert.get(), NID_authority_key_identifier, "keyid");
    if (!sans.empty()) addExtension(cert.get(), keys_->cert.get(), NID_subject_alt_name, sans);
    check(X509_sign(cert.get(), keys_->key.get(), EVP_sha256()) > 0, "cannot sign a server certificate");
    return {kubetest::certPem(cert.get()), keyPem(key.get())};
}

IssuedCertificate CertificateAuthority::issueClient(const std::string& commonName,
                                                    const std::vector<std::string>& organisations,
                                                    std::chrono::seconds validFor) {
    KeyPtr key = makeKey();
    CertPtr cert = makeCert(serial_++, commonName, organisations, key.get(), validFor);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(keys_->cert.get()));
    addExtension(cert.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), keys_->cert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), keys_->cert.get(), NID_ext_key_usage, "clientAuth");
    addExtension(cert.get(), keys_->cert.get(), NID_authority_key_identifier, "keyid");
    check(X509_sign(cert.get(), keys_->key.get(), EVP_sha256()) > 0, "cannot sign a client certificate");
    return {kubetest::certPem(cert.get()), keyPem(key.get())};
}

}  // namespace kubetest
