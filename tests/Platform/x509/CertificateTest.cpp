#include "Platform/x509/Certificate.h"

#include "tests/Platform/x509/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstddef>
#include <utility>

using dorvane::x509::Certificate;
using dorvane::x509::testing::CertificateSpec;
using dorvane::x509::testing::TestCertificate;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

std::vector<std::uint8_t> sha256(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> digest(32);
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

// The length octets of the DER element at `at`: the content's offset and length.
std::pair<std::size_t, std::size_t> contentOf(const std::vector<std::uint8_t>& der, std::size_t at)
{
    const std::uint8_t first = der.at(at + 1);
    if (!(first & 0x80))
        return {at + 2, first};
    std::size_t length = 0;
    for (int i = 0; i < (first & 0x7f); ++i)
        length = length << 8 | der.at(at + 2 + std::size_t(i));
    return {at + 2 + (first & 0x7f), length};
}

} // namespace

TEST(Certificate, ReadsNamesSerialValidityAndAlternativeNames)
{
    const auto issuer = TestCertificate::make({.commonName = "Test Root", .isAuthority = true});
    const auto leaf = TestCertificate::make({.commonName = "api.example.test",
                                             .dnsNames = {"api.example.test", "*.apps.example.test"},
                                             .ipAddresses = {"127.0.0.1", "::1"},
                                             .notBeforeOffset = -2h,
                                             .notAfterOffset = 48h,
                                             .serial = 0x1234abcd},
                                            &issuer);
    const auto before = std::chrono::system_clock::now();
    const auto parsed = Certificate::fromDer(leaf.der());
    ASSERT_TRUE(parsed);

    EXPECT_EQ(parsed->subject(), "CN=api.example.test,O=Dorvane Tests");
    EXPECT_EQ(parsed->issuer(), "CN=Test Root,O=Dorvane Tests");
    EXPECT_EQ(parsed->subjectCommonName(), "api.example.test");
    EXPECT_FALSE(parsed->isSelfIssued());
    EXPECT_EQ(parsed->serialNumber(), "1234ABCD");
    EXPECT_THAT(parsed->dnsNames(), ElementsAre("api.example.test", "*.apps.example.test"));
    EXPECT_THAT(parsed->ipAddresses(), ElementsAre("127.0.0.1", "::1"));
    EXPECT_NEAR(std::chrono::duration<double>(before - 2h - parsed->notBefore()).count(), 0, 60);
    EXPECT_NEAR(std::chrono::duration<double>(before + 48h - parsed->notAfter()).count(), 0, 60);
    EXPECT_TRUE(parsed->isValidAt(before));
    EXPECT_FALSE(parsed->isValidAt(before + 72h));
    EXPECT_EQ(parsed->der(), leaf.der());
}

TEST(Certificate, FingerprintIsTheSha256OfTheDerBytes)
{
    const auto made = TestCertificate::make({.commonName = "self"});
    const auto parsed = Certificate::fromDer(made.der());
    ASSERT_TRUE(parsed);
    const auto expected = sha256(made.der());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), parsed->sha256Fingerprint().begin()));
    const auto text = parsed->sha256FingerprintText();
    EXPECT_EQ(text.size(), 32u * 3 - 1);
    EXPECT_THAT(text, testing::MatchesRegex("([0-9A-F]{2}:){31}[0-9A-F]{2}"));
    EXPECT_TRUE(parsed->isSelfIssued());
}

TEST(Certificate, KeepsUtf8NamesReadable)
{
    const auto made = TestCertificate::make({.commonName = "Zürich Größe"});
    const auto parsed = Certificate::fromDer(made.der());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->subjectCommonName(), "Zürich Größe");
    EXPECT_EQ(parsed->subject(), "CN=Zürich Größe,O=Dorvane Tests");
}

TEST(Certificate, RefusesWhatIsNotExactlyOneCertificate)
{
    const auto der = TestCertificate::make({.commonName = "x"}).der();
    auto trailing = der;
    trailing.push_back(0);
    auto truncated = der;
    truncated.resize(der.size() - 1);
    const std::vector<std::uint8_t> garbage = {0x30, 0x03, 0x02, 0x01, 0x01};
    for (const auto& bytes : {trailing, truncated, garbage, std::vector<std::uint8_t>{}})
        EXPECT_FALSE(Certificate::fromDer(bytes)) << bytes.size() << " bytes";
}

TEST(Certificate, AnExpiredCertificateStillParses)
{
    const auto made = TestCertificate::make({.commonName = "old", .notBeforeOffset = -48h, .notAfterOffset = -24h});
    const auto parsed = Certificate::fromDer(made.der());
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->isValidAt(std::chrono::system_clock::now()));
    EXPECT_LT(parsed->notAfter(), std::chrono::system_clock::now());
}

// A plain certificate is read by walking its DER; one in a BER form the walk does not take (an
// indefinite outer length) is read by OpenSSL whole. Both ways read every field the same.
TEST(Certificate, TheDerWalkReadsWhatOpenSSLsWholeParseReads)
{
    const auto issuer = TestCertificate::make({.commonName = "Acme, Inc", .isAuthority = true, .serial = 0x7f});
    const std::vector<TestCertificate> made{
        issuer,
        TestCertificate::make({.commonName = "web",
                               .dnsNames = {"web.shop.svc", "*.shop.example"},
                               .ipAddresses = {"10.0.0.1", "fd00::1"},
                               .notBeforeOffset = -48h,
                               .notAfterOffset = -1h,
                               .serial = -5,
                               .uris = {"spiffe://cluster/ns/shop"},
                               .emails = {"ops@example.test"},
                               .extraSubject = {{"OU", "Zürich"}}},
                              &issuer),
        TestCertificate::make({.commonName = "bare", .serial = 0x12345678}, &issuer)};
    for (const auto& certificate : made) {
        const auto der = certificate.der();
        ASSERT_GT(der.size(), 4u);
        ASSERT_EQ(der[0], 0x30);
        // The outer SEQUENCE with an indefinite length: its content after the length octets, then
        // the end-of-contents octets.
        const std::size_t lengthOctets = der[1] & 0x80 ? 1 + (der[1] & 0x7f) : 1;
        std::vector<std::uint8_t> ber{0x30, 0x80};
        ber.insert(ber.end(), der.begin() + std::ptrdiff_t(1 + lengthOctets), der.end());
        ber.insert(ber.end(), {0x00, 0x00});
        const auto walked = Certificate::fromDer(der);
        const auto whole = Certificate::fromDer(ber);
        ASSERT_TRUE(walked && whole);
        EXPECT_EQ(walked->subject(), whole->subject());
        EXPECT_EQ(walked->issuer(), whole->issuer());
        EXPECT_EQ(walked->subjectText(), whole->subjectText());
        EXPECT_EQ(walked->issuerText(), whole->issuerText());
        EXPECT_EQ(walked->subjectCommonName(), whole->subjectCommonName());
        EXPECT_EQ(walked->issuerCommonName(), whole->issuerCommonName());
        EXPECT_EQ(walked->serialNumber(), whole->serialNumber());
        EXPECT_EQ(walked->serialBytes(), whole->serialBytes());
        EXPECT_EQ(walked->hasNegativeSerial(), whole->hasNegativeSerial());
        EXPECT_EQ(walked->notBefore(), whole->notBefore());
        EXPECT_EQ(walked->notAfter(), whole->notAfter());
        EXPECT_EQ(walked->dnsNames(), whole->dnsNames());
        EXPECT_EQ(walked->ipAddresses(), whole->ipAddresses());
        EXPECT_EQ(walked->alternativeNameEntries(), whole->alternativeNameEntries());
        EXPECT_FALSE(walked->alternativeNameEntries().empty() && !walked->dnsNames().empty());
    }
}

// What OpenSSL refuses the walk refuses too: extensions tagged as an issuer unique identifier [1]
// (a primitive BIT STRING for OpenSSL) are no certificate, whichever way it is read.
TEST(Certificate, ExtensionsUnderAnotherTagAreRefusedAsOpenSSLRefusesThem)
{
    auto der = TestCertificate::make({.commonName = "tagged", .dnsNames = {"a.example"}}).der();
    const std::size_t tbsAt = contentOf(der, 0).first;
    auto [at, tbsLength] = contentOf(der, tbsAt);
    const std::size_t tbsEnd = at + tbsLength;
    std::size_t last = at;
    while (at < tbsEnd) {
        last = at;
        const auto [content, length] = contentOf(der, at);
        at = content + length;
    }
    ASSERT_EQ(der[last], 0xa3) << "the extensions end the certificate's body";
    der[last] = 0xa1;
    EXPECT_FALSE(Certificate::fromDer(der));
}
