// Reading certificates from PEM and DER bytes, their identity texts, and the chain check of a bundle.
#include "Dorvane/certificates/CertificateIdentity.h"
#include "Platform/x509/ChainVerification.h"
#include "tests/Platform/x509/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dorvane::certificates {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using x509::testing::CertificateSpec;
using x509::testing::TestCertificate;

std::vector<std::string> commonNamesOf(const std::vector<x509::Certificate>& certificates)
{
    std::vector<std::string> out;
    for (const auto& certificate : certificates)
        out.push_back(certificate.subjectCommonName().value_or("?"));
    return out;
}

// The PEM of `made` with its Base64 rewrappedPem at `width` columns.
std::string rewrappedPem(const TestCertificate& made, std::size_t width)
{
    const auto pem = made.certPem();
    const auto begin = pem.find('\n') + 1;
    const auto end = pem.find("-----END");
    std::string body;
    for (char c : pem.substr(begin, end - begin))
        if (c != '\n')
            body += c;
    std::string out = "-----BEGIN CERTIFICATE-----\r\n";
    for (std::size_t i = 0; i < body.size(); i += width)
        out += body.substr(i, width) + "\r\n";
    return out + "-----END CERTIFICATE-----\r\n";
}

class CertificateBundle : public ::testing::Test {
protected:
    TestCertificate ca = TestCertificate::make({.commonName = "Root", .isAuthority = true});
    TestCertificate intermediate = TestCertificate::make({.commonName = "Issuing", .isAuthority = true}, &ca);
    TestCertificate leaf = TestCertificate::make({.commonName = "leaf"}, &intermediate);
};

TEST_F(CertificateBundle, ReadsEveryCertificateBlockInOrderAndSkipsOtherLabels)
{
    const auto text = "explanatory text\n" + leaf.certPem() + leaf.keyPem() + intermediate.certPem() + "between\n" +
                      ca.certPem() + "trailing";
    EXPECT_THAT(commonNamesOf(parseCertificateBundle(text)), ElementsAre("leaf", "Issuing", "Root"));
}

TEST_F(CertificateBundle, KeepsTheGoodBlocksAroundABrokenOne)
{
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases{
        {"a body that is not Base64",
         leaf.certPem() + "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n" + ca.certPem()},
        {"a block without its END line", leaf.certPem() + "-----BEGIN CERTIFICATE-----\nAAAA\n" + ca.certPem()},
        {"an END of another label", leaf.certPem() + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END X509 CRL-----\n" + ca.certPem()},
        {"bytes that are no certificate", leaf.certPem() + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n" +
                                              ca.certPem()},
    };
    for (const auto& c : cases)
        EXPECT_THAT(commonNamesOf(parseCertificateBundle(c.text)), ElementsAre("leaf", "Root")) << c.what;
}

TEST_F(CertificateBundle, ReadsAnyLineLengthAndCrLf)
{
    const auto text = rewrappedPem(leaf, 76) + rewrappedPem(ca, 200);
    EXPECT_THAT(commonNamesOf(parseCertificateBundle(text)), ElementsAre("leaf", "Root"));
}

TEST_F(CertificateBundle, DerIsReadOnlyWithoutPemAndWhole)
{
    auto der = leaf.der();
    EXPECT_THAT(commonNamesOf(parseCertificateBundle(std::span<const std::uint8_t>(der))), ElementsAre("leaf"));
    der.push_back(0);
    EXPECT_TRUE(parseCertificateBundle(std::span<const std::uint8_t>(der)).empty());
    EXPECT_TRUE(parseCertificateBundle(std::string_view()).empty());
    // "-----BEGIN" without its space is PEM with no block: no DER attempt.
    EXPECT_TRUE(parseCertificateBundle(std::string_view("-----BEGINCERTIFICATE-----")).empty());
}

TEST(CertificateIdentity, CommonNamesComeFromTheParsedNameUnescaped)
{
    const auto issuer = TestCertificate::make({.commonName = "Acme, Inc", .isAuthority = true});
    const auto twice = TestCertificate::make({.commonName = "first", .extraSubject = {{"CN", "second"}}}, &issuer);
    const auto parsed = x509::Certificate::fromDer(twice.der());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->subjectCommonName(), "second");
    EXPECT_EQ(parsed->issuerCommonName(), "Acme, Inc");
    EXPECT_EQ(parsed->issuerText(), "CN=Acme\\, Inc,O=Dorvane Tests");
    EXPECT_EQ(parsed->subjectText(), "CN=second,CN=first,O=Dorvane Tests");
}

TEST(CertificateIdentity, AlternativeNamesSerialAndFingerprint)
{
    const auto made = TestCertificate::make({.commonName = "x",
                                             .dnsNames = {"api.example.test"},
                                             .ipAddresses = {"10.1.2.3", "::1"},
                                             .serial = 0xc302,
                                             .uris = {"spiffe://cluster.local/ns/a/sa/b"},
                                             .emails = {"ops@example.test"}});
    const auto parsed = x509::Certificate::fromDer(made.der());
    ASSERT_TRUE(parsed);
    EXPECT_THAT(sanEntries(*parsed), ElementsAre("api.example.test", "10.1.2.3",
                                                 "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:01",
                                                 "spiffe://cluster.local/ns/a/sa/b"));
    EXPECT_EQ(serialHex(*parsed), "c3:02"); // encoded as 00 c3 02
    EXPECT_THAT(sha256Fingerprint(*parsed), ::testing::MatchesRegex("[0-9a-f]{64}"));

    const auto small = x509::Certificate::fromDer(TestCertificate::make({.commonName = "y", .serial = 0x7f}).der());
    ASSERT_TRUE(small);
    EXPECT_EQ(serialHex(*small), "7f");
    EXPECT_TRUE(sanEntries(*small).empty());
}

TEST_F(CertificateBundle, UniqueCertificatesKeepsTheFirstOfEach)
{
    const auto bundle = parseCertificateBundle(ca.certPem() + leaf.certPem() + ca.certPem() + intermediate.certPem());
    EXPECT_THAT(commonNamesOf(uniqueCertificates(bundle)), ElementsAre("Root", "leaf", "Issuing"));
}

TEST(ChainVerification, ChainsThroughIntermediatesWhateverTheDates)
{
    const auto root = TestCertificate::make({.commonName = "Root", .isAuthority = true});
    const auto issuing = TestCertificate::make({.commonName = "Issuing", .isAuthority = true}, &root);
    const auto other = TestCertificate::make({.commonName = "Other", .isAuthority = true});
    struct Case {
        const char* what;
        std::chrono::seconds notBefore;
        std::chrono::seconds notAfter;
    };
    for (const auto& c : {Case{"current", -1h, 24h}, Case{"expired", -48h, -24h}, Case{"not yet valid", 24h, 48h}}) {
        const auto leaf = TestCertificate::make({.commonName = "leaf", .notBeforeOffset = c.notBefore, .notAfterOffset = c.notAfter},
                                                &issuing);
        const auto parsed = parseCertificateBundle(leaf.certPem() + issuing.certPem());
        const auto rootCA = parseCertificateBundle(root.certPem());
        const auto issuingCA = parseCertificateBundle(issuing.certPem());
        const auto otherCA = parseCertificateBundle(other.certPem());
        ASSERT_EQ(parsed.size(), 2u);
        const auto intermediates = std::span(parsed).subspan(1);
        EXPECT_TRUE(x509::chainsToAnchor(parsed[0], intermediates, rootCA)) << c.what;
        EXPECT_TRUE(x509::chainsToAnchor(parsed[0], {}, issuingCA)) << c.what << ": a non-root CA anchors";
        EXPECT_FALSE(x509::chainsToAnchor(parsed[0], {}, rootCA)) << c.what << ": the intermediate is missing";
        EXPECT_FALSE(x509::chainsToAnchor(parsed[0], intermediates, otherCA)) << c.what;
    }
}

} // namespace
} // namespace dorvane::certificates
