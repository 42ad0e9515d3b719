#include "Platform/kube/Pem.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace dorvane::kube {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<BIO, BioFree> memoryBio(const std::string& text)
{
    return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

} // namespace

std::optional<std::size_t> countPemCertificates(const std::string& pem)
{
    auto bio = memoryBio(pem);
    std::size_t count = 0;
    for (;;) {
        std::unique_ptr<X509, X509Free> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!certificate)
            break;
        ++count;
    }
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    // Running out of blocks is the normal end; anything else is a block that did not parse.
    if (error != 0 && !(ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE))
        return std::nullopt;
    return count;
}

std::optional<std::string> checkClientCertificate(const std::string& certificatePem, const std::string& keyPem)
{
    // Text without a PEM block is refused before OpenSSL sees it.
    if (certificatePem.find("-----BEGIN ") == std::string::npos)
        return "the client certificate is not a PEM certificate";
    if (keyPem.find("-----BEGIN ") == std::string::npos)
        return "the client key is not an unencrypted PEM private key";
    auto certBio = memoryBio(certificatePem);
    std::unique_ptr<X509, X509Free> certificate(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    if (!certificate)
        return "the client certificate is not a PEM certificate";
    if (!countPemCertificates(certificatePem))
        return "the client certificate chain holds a block that is not a PEM certificate";
    auto keyBio = memoryBio(keyPem);
    // A passphrase callback that gives nothing: an encrypted key fails instead of prompting.
    auto noPassphrase = [](char*, int, int, void*) { return 0; };
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, noPassphrase, nullptr));
    ERR_clear_error();
    if (!key)
        return "the client key is not an unencrypted PEM private key";
    const bool matches = X509_check_private_key(certificate.get(), key.get()) == 1;
    ERR_clear_error();
    if (!matches)
        return "the client key does not belong to the client certificate";
    return std::nullopt;
}

} // namespace dorvane::kube
