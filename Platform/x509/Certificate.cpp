#include "Platform/x509/Certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace dorvane::x509 {

namespace {

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const { BN_free(p); }
};
struct GeneralNamesFree {
    void operator()(GENERAL_NAMES* p) const { GENERAL_NAMES_free(p); }
};

std::optional<std::string> nameText(const X509_NAME* name)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // RFC 2253 without escaping bytes above 0x7f, so UTF-8 names stay readable.
    const unsigned long flags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, flags) < 0)
        return std::nullopt;
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size > 0 ? std::size_t(size) : 0);
}

std::optional<std::string> commonName(const X509_NAME* name)
{
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0)
        return std::nullopt;
    int last = index;
    for (int next = index; (next = X509_NAME_get_index_by_NID(name, NID_commonName, next)) >= 0;)
        last = next;
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, last));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(utf8), std::size_t(length));
    OPENSSL_free(utf8);
    return text;
}

std::string attributeName(const ASN1_OBJECT* type)
{
    switch (OBJ_obj2nid(type)) {
    case NID_commonName: return "CN";
    case NID_countryName: return "C";
    case NID_localityName: return "L";
    case NID_stateOrProvinceName: return "ST";
    case NID_organizationName: return "O";
    case NID_organizationalUnitName: return "OU";
    case NID_streetAddress: return "STREET";
    case NID_domainComponent: return "DC";
    case NID_pkcs9_emailAddress: return "E";
    default: break;
    }
    char oid[128] = {};
    const int length = OBJ_obj2txt(oid, sizeof oid, type, 1);
    return length > 0 ? std::string(oid, std::size_t(std::min(length, int(sizeof oid) - 1))) : std::string("?");
}

// RFC 4514 section 2.4: the specials anywhere, a space or "#" in front, a space at the end.
std::string escapedValue(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const bool special = c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';';
        const bool leading = i == 0 && (c == ' ' || c == '#');
        const bool trailing = i + 1 == value.size() && c == ' ';
        if (special || leading || trailing)
            out += '\\';
        out += c;
    }
    return out;
}

std::string distinguishedNameText(const X509_NAME* name)
{
    // Entries grouped into their RDNs, the last RDN first.
    std::vector<std::string> rdns;
    int currentSet = -1;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        std::string value = length >= 0 ? std::string(reinterpret_cast<const char*>(utf8), std::size_t(length)) : "";
        OPENSSL_free(utf8);
        std::string attribute = attributeName(X509_NAME_ENTRY_get_object(entry)) + "=" + escapedValue(value);
        const int set = X509_NAME_ENTRY_set(entry);
        if (set == currentSet && !rdns.empty())
            rdns.back() += "+" + attribute;
        else
            rdns.push_back(std::move(attribute));
        currentSet = set;
    }
    std::string text;
    for (auto it = rdns.rbegin(); it != rdns.rend(); ++it) {
        if (!text.empty())
            text += ',';
        text += *it;
    }
    return text;
}

std::optional<std::string> serialText(const ASN1_INTEGER* serial)
{
    std::unique_ptr<BIGNUM, BnFree> number(ASN1_INTEGER_to_BN(serial, nullptr));
    if (!number)
        return std::nullopt;
    char* hex = BN_bn2hex(number.get());
    if (!hex)
        return std::nullopt;
    std::string text(hex);
    OPENSSL_free(hex);
    return text;
}

std::optional<std::chrono::system_clock::time_point> timePoint(const ASN1_TIME* time)
{
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

std::optional<std::string> ipText(const ASN1_OCTET_STRING* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    const int length = ASN1_STRING_length(address);
    const unsigned char* bytes = ASN1_STRING_get0_data(address);
    if (length == 4 && inet_ntop(AF_INET, bytes, text, sizeof text))
        return std::string(text);
    if (length == 16 && inet_ntop(AF_INET6, bytes, text, sizeof text))
        return std::string(text);
    return std::nullopt;
}

std::string addressEntry(const ASN1_OCTET_STRING* address)
{
    const int length = ASN1_STRING_length(address);
    const unsigned char* bytes = ASN1_STRING_get0_data(address);
    std::string text;
    if (length == 4) {
        for (int i = 0; i < 4; ++i)
            text += (i ? "." : "") + std::to_string(bytes[i]);
        return text;
    }
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        if (i)
            text += ':';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

std::optional<std::string> asciiText(const ASN1_STRING* value)
{
    const unsigned char* bytes = ASN1_STRING_get0_data(value);
    const auto length = std::size_t(ASN1_STRING_length(value));
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] > 0x7f)
            return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::vector<std::string> readAlternativeNameEntries(const GENERAL_NAMES* names)
{
    std::vector<std::string> entries;
    if (!names)
        return entries;
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_DNS || name->type == GEN_URI) {
            auto text = asciiText(name->type == GEN_DNS ? name->d.dNSName : name->d.uniformResourceIdentifier);
            if (!text)
                return {};
            entries.push_back(std::move(*text));
        } else if (name->type == GEN_IPADD) {
            entries.push_back(addressEntry(name->d.iPAddress));
        }
    }
    return entries;
}

void readAlternativeNames(const GENERAL_NAMES* names, std::vector<std::string>& dns, std::vector<std::string>& ips)
{
    if (!names)
        return;
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_DNS) {
            const ASN1_STRING* value = name->d.dNSName;
            dns.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                             std::size_t(ASN1_STRING_length(value)));
        } else if (name->type == GEN_IPADD) {
            if (auto text = ipText(name->d.iPAddress))
                ips.push_back(std::move(*text));
        }
    }
}

// The parts of a certificate its fields are read from, owned by the walk or borrowed from an X509.
struct CertificateParts {
    const ASN1_INTEGER* serial = nullptr;
    const X509_NAME* issuer = nullptr;
    const ASN1_TIME* notBefore = nullptr;
    const ASN1_TIME* notAfter = nullptr;
    const X509_NAME* subject = nullptr;
    const STACK_OF(X509_EXTENSION)* extensions = nullptr;

    // What the walk decoded, freed with the parts.
    std::shared_ptr<void> owned;
};

CertificateParts partsOf(const X509* certificate)
{
    return {X509_get0_serialNumber(certificate), X509_get_issuer_name(certificate), X509_get0_notBefore(certificate),
            X509_get0_notAfter(certificate), X509_get_subject_name(certificate), X509_get0_extensions(certificate), {}};
}

// One DER element: where it starts, its content and its tag. Indefinite lengths are not taken.
struct DerElement {
    const unsigned char* start = nullptr;
    const unsigned char* content = nullptr;
    const unsigned char* end = nullptr;
    int tag = 0;
    int tagClass = 0;
    bool constructed = false;
};

std::optional<DerElement> nextElement(const unsigned char*& cursor, const unsigned char* end)
{
    DerElement element;
    element.start = cursor;
    const unsigned char* content = cursor;
    long length = 0;
    const int flags = ASN1_get_object(&content, &length, &element.tag, &element.tagClass, long(end - cursor));
    if ((flags & 0x80) || (flags & 0x01) || length > end - content)
        return std::nullopt;
    element.content = content;
    element.end = content + length;
    element.constructed = flags & V_ASN1_CONSTRUCTED;
    cursor = element.end;
    return element;
}

bool isUniversal(const std::optional<DerElement>& element, int tag, bool constructed)
{
    return element && element->tagClass == V_ASN1_UNIVERSAL && element->tag == tag && element->constructed == constructed;
}

bool isContext(const std::optional<DerElement>& element, int tag)
{
    return element && element->tagClass == V_ASN1_CONTEXT_SPECIFIC && element->tag == tag;
}

// `element` decoded whole by `d2i` into `owned`; null when it does not decode exactly.
template <typename T, typename Decode, typename Free>
T* decodedWhole(const DerElement& element, Decode d2i, Free free, std::vector<std::shared_ptr<void>>& owned)
{
    const unsigned char* cursor = element.start;
    T* value = d2i(nullptr, &cursor, long(element.end - element.start));
    if (!value)
        return nullptr;
    owned.emplace_back(value, [free](void* p) { free(static_cast<T*>(p)); });
    return cursor == element.end ? value : nullptr;
}

// The Name at `cursor`, decoded; null when there is none.
const X509_NAME* nextName(const unsigned char*& cursor, const unsigned char* end, std::vector<std::shared_ptr<void>>& owned)
{
    const auto element = nextElement(cursor, end);
    return isUniversal(element, V_ASN1_SEQUENCE, true)
               ? decodedWhole<X509_NAME>(*element, d2i_X509_NAME, X509_NAME_free, owned)
               : nullptr;
}

// The parts read by walking the DER of a plain certificate (RFC 5280's layout, definite lengths).
// d2i_X509 would also decode the public key, which OpenSSL 3 does slowly (most of a parse) and
// no field needs; the key's own structure is still checked. None when the walk does not get through.
std::optional<CertificateParts> walkedParts(std::span<const std::uint8_t> der)
{
    std::vector<std::shared_ptr<void>> owned;
    CertificateParts parts;
    const unsigned char* cursor = der.data();
    const unsigned char* const end = der.data() + der.size();
    const auto certificate = nextElement(cursor, end);
    if (!isUniversal(certificate, V_ASN1_SEQUENCE, true) || cursor != end)
        return std::nullopt;
    cursor = certificate->content;
    const auto tbs = nextElement(cursor, certificate->end);
    const auto signatureAlgorithm = nextElement(cursor, certificate->end);
    const auto signature = nextElement(cursor, certificate->end);
    if (!isUniversal(tbs, V_ASN1_SEQUENCE, true) || !isUniversal(signatureAlgorithm, V_ASN1_SEQUENCE, true) ||
        !isUniversal(signature, V_ASN1_BIT_STRING, false) || cursor != certificate->end ||
        !decodedWhole<X509_ALGOR>(*signatureAlgorithm, d2i_X509_ALGOR, X509_ALGOR_free, owned) ||
        !decodedWhole<ASN1_BIT_STRING>(*signature, d2i_ASN1_BIT_STRING, ASN1_BIT_STRING_free, owned))
        return std::nullopt;

    cursor = tbs->content;
    auto element = nextElement(cursor, tbs->end);
    if (isContext(element, 0)) {
        const unsigned char* inner = element->content;
        const auto version = nextElement(inner, element->end);
        if (!element->constructed || !isUniversal(version, V_ASN1_INTEGER, false) || inner != element->end ||
            !decodedWhole<ASN1_INTEGER>(*version, d2i_ASN1_INTEGER, ASN1_INTEGER_free, owned))
            return std::nullopt;
        element = nextElement(cursor, tbs->end);
    }
    if (!isUniversal(element, V_ASN1_INTEGER, false) ||
        !(parts.serial = decodedWhole<ASN1_INTEGER>(*element, d2i_ASN1_INTEGER, ASN1_INTEGER_free, owned)))
        return std::nullopt;
    element = nextElement(cursor, tbs->end);
    if (!isUniversal(element, V_ASN1_SEQUENCE, true) ||
        !decodedWhole<X509_ALGOR>(*element, d2i_X509_ALGOR, X509_ALGOR_free, owned))
        return std::nullopt;
    if (!(parts.issuer = nextName(cursor, tbs->end, owned)))
        return std::nullopt;
    const auto validity = nextElement(cursor, tbs->end);
    if (!isUniversal(validity, V_ASN1_SEQUENCE, true))
        return std::nullopt;
    const unsigned char* inner = validity->content;
    const auto notBefore = nextElement(inner, validity->end);
    const auto notAfter = nextElement(inner, validity->end);
    if (!notBefore || !notAfter || inner != validity->end ||
        !(parts.notBefore = decodedWhole<ASN1_TIME>(*notBefore, d2i_ASN1_TIME, ASN1_TIME_free, owned)) ||
        !(parts.notAfter = decodedWhole<ASN1_TIME>(*notAfter, d2i_ASN1_TIME, ASN1_TIME_free, owned)))
        return std::nullopt;
    if (!(parts.subject = nextName(cursor, tbs->end, owned)))
        return std::nullopt;
    const auto publicKey = nextElement(cursor, tbs->end);
    if (!isUniversal(publicKey, V_ASN1_SEQUENCE, true))
        return std::nullopt;
    inner = publicKey->content;
    const auto keyAlgorithm = nextElement(inner, publicKey->end);
    const auto key = nextElement(inner, publicKey->end);
    if (!isUniversal(keyAlgorithm, V_ASN1_SEQUENCE, true) || !isUniversal(key, V_ASN1_BIT_STRING, false) ||
        inner != publicKey->end || !decodedWhole<X509_ALGOR>(*keyAlgorithm, d2i_X509_ALGOR, X509_ALGOR_free, owned) ||
        !decodedWhole<ASN1_BIT_STRING>(*key, d2i_ASN1_BIT_STRING, ASN1_BIT_STRING_free, owned))
        return std::nullopt;
    // Only the extensions [3] may follow. The rare unique identifiers [1] and [2] are left to OpenSSL,
    // which checks their form and order; the walk must take nothing that d2i_X509 refuses.
    if (cursor != tbs->end) {
        element = nextElement(cursor, tbs->end);
        if (!isContext(element, 3) || !element->constructed || cursor != tbs->end)
            return std::nullopt;
        const unsigned char* extensions = element->content;
        const auto list = nextElement(extensions, element->end);
        if (!isUniversal(list, V_ASN1_SEQUENCE, true) || extensions != element->end ||
            !(parts.extensions = decodedWhole<STACK_OF(X509_EXTENSION)>(
                  *list, d2i_X509_EXTENSIONS, [](STACK_OF(X509_EXTENSION)* p) { sk_X509_EXTENSION_pop_free(p, X509_EXTENSION_free); },
                  owned)))
            return std::nullopt;
    }
    parts.owned = std::make_shared<std::vector<std::shared_ptr<void>>>(std::move(owned));
    return parts;
}

} // namespace

std::optional<Certificate> Certificate::fromDer(std::span<const std::uint8_t> der)
{
    if (der.empty() || der.size() > std::size_t(std::numeric_limits<long>::max()))
        return std::nullopt;
    // Read straight from the DER when it is plain; else, and for anything the walk does not take,
    // as OpenSSL reads the whole certificate.
    std::unique_ptr<X509, X509Free> whole;
    auto parts = walkedParts(der);
    if (!parts) {
        const unsigned char* cursor = der.data();
        whole.reset(d2i_X509(nullptr, &cursor, long(der.size())));
        if (!whole || cursor != der.data() + der.size())
            return std::nullopt;
        parts = partsOf(whole.get());
    }

    auto subject = nameText(parts->subject);
    auto issuer = nameText(parts->issuer);
    auto serial = serialText(parts->serial);
    auto notBefore = timePoint(parts->notBefore);
    auto notAfter = timePoint(parts->notAfter);
    if (!subject || !issuer || !serial || !notBefore || !notAfter)
        return std::nullopt;

    auto fields = std::make_shared<Fields>();
    fields->der.assign(der.begin(), der.end());
    fields->subject = std::move(*subject);
    fields->issuer = std::move(*issuer);
    fields->subjectText = distinguishedNameText(parts->subject);
    fields->issuerText = distinguishedNameText(parts->issuer);
    fields->subjectCommonName = commonName(parts->subject);
    fields->issuerCommonName = commonName(parts->issuer);
    fields->serialNumber = std::move(*serial);
    const ASN1_INTEGER* serialNumber = parts->serial;
    fields->negativeSerial = ASN1_STRING_type(serialNumber) == V_ASN1_NEG_INTEGER;
    const unsigned char* serialData = ASN1_STRING_get0_data(serialNumber);
    const int serialLength = ASN1_STRING_length(serialNumber);
    int firstNonZero = 0;
    while (firstNonZero < serialLength && serialData[firstNonZero] == 0)
        ++firstNonZero;
    fields->serialBytes.assign(serialData + firstNonZero, serialData + serialLength);
    const std::unique_ptr<GENERAL_NAMES, GeneralNamesFree> names(
        static_cast<GENERAL_NAMES*>(X509V3_get_d2i(parts->extensions, NID_subject_alt_name, nullptr, nullptr)));
    fields->alternativeNameEntries = readAlternativeNameEntries(names.get());
    fields->notBefore = *notBefore;
    fields->notAfter = *notAfter;
    readAlternativeNames(names.get(), fields->dnsNames, fields->ipAddresses);
    unsigned int digestLength = 0;
    if (EVP_Digest(der.data(), der.size(), fields->sha256.data(), &digestLength, EVP_sha256(), nullptr) != 1 ||
        digestLength != fields->sha256.size())
        return std::nullopt;
    return Certificate(std::move(fields));
}

std::string Certificate::sha256FingerprintText() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(fields_->sha256.size() * 3);
    for (std::uint8_t byte : fields_->sha256) {
        if (!text.empty())
            text += ':';
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

} // namespace dorvane::x509
