// Certificate::fromDer over hostile bytes, against OpenSSL's own reading of them. The certificate
// reader walks the DER itself (to skip decoding the public key) and falls back to d2i_X509, so two
// readers must agree: whatever fromDer takes, d2i_X509 takes whole too, with the same names,
// serial, validity and subject alternative names. The input is DER, or PEM when it starts with
// "-----", through the block reader the sources use.
#include "Platform/x509/Certificate.h"
#include "Platform/x509/PemBlocks.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace {

using dorvane::x509::Certificate;

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};

[[noreturn]] void disagree(const char* what)
{
    std::fprintf(stderr, "fromDer and d2i_X509 disagree: %s\n", what);
    std::abort();
}

// The name as the reader prints it: RFC 2253, bytes above 0x7f unescaped.
std::string nameText(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, size > 0 ? std::size_t(size) : 0);
    BIO_free(bio);
    return text;
}

std::chrono::system_clock::time_point timeOf(const ASN1_TIME* time)
{
    std::tm parts{};
    if (ASN1_TIME_to_tm(time, &parts) != 1)
        disagree("a validity time fromDer read that OpenSSL does not");
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

void checkAgainstOpenSSL(const Certificate& certificate, std::span<const std::uint8_t> der)
{
    const unsigned char* cursor = der.data();
    std::unique_ptr<X509, X509Free> whole(d2i_X509(nullptr, &cursor, long(der.size())));
    if (!whole || cursor != der.data() + der.size())
        disagree("fromDer took bytes that are not one whole certificate");
    if (certificate.notBefore() != timeOf(X509_get0_notBefore(whole.get())) ||
        certificate.notAfter() != timeOf(X509_get0_notAfter(whole.get())))
        disagree("validity");
    if (certificate.subject() != nameText(X509_get_subject_name(whole.get())) ||
        certificate.issuer() != nameText(X509_get_issuer_name(whole.get())))
        disagree("subject or issuer");
    const ASN1_INTEGER* serial = X509_get0_serialNumber(whole.get());
    if (certificate.hasNegativeSerial() != (ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER))
        disagree("serial sign");
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(whole.get(), NID_subject_alt_name, nullptr, nullptr));
    int dns = 0;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i)
        dns += sk_GENERAL_NAME_value(names, i)->type == GEN_DNS;
    GENERAL_NAMES_free(names);
    if (std::size_t(dns) != certificate.dnsNames().size())
        disagree("DNS names");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.starts_with("-----")) {
        for (const auto& block : dorvane::x509::readPemBlocks(text).blocks)
            if (const auto certificate = Certificate::fromDer(block.bytes))
                checkAgainstOpenSSL(*certificate, block.bytes);
        return 0;
    }
    if (const auto certificate = Certificate::fromDer(input)) {
        if (certificate->der().size() != size)
            disagree("the certificate's bytes");
        checkAgainstOpenSSL(*certificate, input);
    }
    return 0;
}
