// Record building: joins, drift, consumers and stale serving, probe targets, order and builtIDs.
#include "Dorvane/certificates/CertificateIdentity.h"
#include "Dorvane/certificates/RecordBuilder.h"
#include "tests/Platform/x509/TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dorvane::certificates {
namespace {

using namespace std::chrono_literals;
using Drift = CertRecord::DriftState;
using ::testing::ElementsAre;
using x509::testing::TestCertificate;

std::vector<x509::Certificate> pemChain(const std::string& pem) { return parseCertificateBundle(pem); }

std::vector<std::string> builtIDs(const std::vector<CertRecord>& records)
{
    std::vector<std::string> out;
    for (const auto& record : records)
        out.push_back(record.id);
    return out;
}

const CertRecord& builtRecord(const std::vector<CertRecord>& records, const std::string& id)
{
    const auto found = std::find_if(records.begin(), records.end(), [&](const CertRecord& r) { return r.id == id; });
    if (found == records.end())
        throw std::runtime_error("no record " + id);
    return *found;
}

class RecordBuilding : public ::testing::Test {
protected:
    TestCertificate root = TestCertificate::make({.commonName = "Root", .isAuthority = true});
    TestCertificate issuing = TestCertificate::make({.commonName = "Issuing", .isAuthority = true}, &root);
    TestCertificate other = TestCertificate::make({.commonName = "Other", .isAuthority = true});
    // Expired a day ago, but issued by the issuing CA.
    TestCertificate expired = TestCertificate::make(
        {.commonName = "old.ns.svc", .dnsNames = {"old.ns.svc"}, .notBeforeOffset = -240h, .notAfterOffset = -24h}, &issuing);
    TestCertificate web = TestCertificate::make({.commonName = "web", .dnsNames = {"web.prod.svc"}}, &issuing);

    FetchedSources sources;

    void addSecret(const std::string& ns, const std::string& name, const std::string& pem)
    {
        sources.secrets.items.push_back({ns, name, pemChain(pem)});
    }
    ParsedBundle bundle(CertRecord::Kind kind, std::string type, std::string owner, const std::string& caPem,
                        std::optional<std::string> inject, bool insecure = false)
    {
        ParsedBundle b;
        b.kind = kind;
        b.configurationType = std::move(type);
        b.ownerName = std::move(owner);
        b.cas = caPem.empty() ? std::vector<x509::Certificate>{} : pemChain(caPem);
        b.injectAnnotation = std::move(inject);
        b.insecure = insecure;
        b.service = CertRecord::ProbeTarget{"prod", "hooks", 443, std::nullopt, "hooks.prod.svc"};
        return b;
    }
    ParsedCR cr(std::string ns, std::string name, std::optional<std::string> secret)
    {
        ParsedCR c;
        c.namespaceName = std::move(ns);
        c.name = std::move(name);
        c.secretName = std::move(secret);
        return c;
    }
};

TEST_F(RecordBuilding, JoinsCertificatesToSecretsAndFlagsMismatchedExpiry)
{
    addSecret("prod", "web-tls", web.certPem() + issuing.certPem());
    const auto notAfter = validityEnd(pemChain(web.certPem()).front());
    auto joined = cr("prod", "web", "web-tls");
    joined.notAfter = notAfter + 300s;
    joined.issuer = "issuing";
    sources.crs.items = {joined, cr("prod", "orphan", "missing-tls"), cr("prod", "plain", std::nullopt)};
    sources.crs.items[1].dnsNames = {"orphan.example.test"};
    sources.crs.items[1].issuer = "letsencrypt";

    auto records = buildRecords(sources, {});
    EXPECT_THAT(builtIDs(records), ElementsAre("secret|prod|web-tls", "cr|prod|orphan", "cr|prod|plain"));
    EXPECT_EQ(records[0].cr->name, "web");
    EXPECT_FALSE(records[0].crSecretMismatch);
    EXPECT_EQ(records[0].chain.size(), 2u);
    EXPECT_EQ(records[0].issuerCN, "Issuing");
    EXPECT_EQ(records[1].kind, CertRecord::Kind::certManagerCR);
    EXPECT_THAT(records[1].sans, ElementsAre("orphan.example.test"));
    EXPECT_EQ(records[1].issuerCN, "letsencrypt");
    EXPECT_FALSE(records[1].leaf);

    for (auto offset : {301s, -301s}) {
        sources.crs.items[0].notAfter = notAfter + offset;
        EXPECT_TRUE(buildRecords(sources, {}).front().crSecretMismatch) << offset.count();
    }
}

TEST_F(RecordBuilding, DriftFindingsOfEveryRow)
{
    addSecret("prod", "web-tls", web.certPem() + issuing.certPem());
    addSecret("prod", "old-tls", expired.certPem());
    sources.crs.items = {cr("prod", "web", "web-tls"), cr("prod", "old", "old-tls"), cr("prod", "nosecret", std::nullopt)};
    using Kind = CertRecord::Kind;
    sources.apiServices.items = {
        bundle(Kind::apiServiceBundle, "", "insecure", root.certPem(), "prod/web", true),
        bundle(Kind::apiServiceBundle, "", "empty", "", "prod/web"),
        bundle(Kind::apiServiceBundle, "", "unannotated", root.certPem(), std::nullopt),
        bundle(Kind::apiServiceBundle, "", "unresolved", root.certPem(), "prod/missing"),
        bundle(Kind::apiServiceBundle, "", "no-secret-name", root.certPem(), "prod/nosecret"),
        bundle(Kind::apiServiceBundle, "", "nested", root.certPem(), "prod/web/extra"),
        bundle(Kind::apiServiceBundle, "", "verified", root.certPem(), "/prod/web"),
        bundle(Kind::apiServiceBundle, "", "drifted", other.certPem(), "prod/web"),
        bundle(Kind::apiServiceBundle, "", "expired-but-chains", issuing.certPem(), "prod/old"),
    };
    const auto records = buildRecords(sources, {});
    struct Case {
        const char* owner;
        Drift drift;
    };
    const std::vector<Case> cases{
        {"insecure", unverifiedDrift(driftText::insecure)},
        {"empty", unverifiedDrift(driftText::emptyBundle)},
        {"unannotated", unverifiedDrift(driftText::noAnnotation)},
        {"unresolved", unverifiedDrift(driftText::secretUnreadable)},
        {"no-secret-name", unverifiedDrift(driftText::secretUnreadable)},
        {"nested", unverifiedDrift(driftText::secretUnreadable)},
        {"verified", verifiedDrift("Serving leaf (Secret prod/web-tls) chains to a bundle CA.")},
        {"drifted", driftedDrift("Serving leaf (Secret prod/web-tls) does NOT chain to any CA in the bundle.")},
        {"expired-but-chains", verifiedDrift("Serving leaf (Secret prod/old-tls) chains to a bundle CA.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(builtRecord(records, std::string("apiServiceBundle|") + c.owner).drift, c.drift) << c.owner;
    EXPECT_EQ(builtRecord(records, "secret|prod|old-tls").expiryBand(kube::Timestamp(std::chrono::system_clock::now().time_since_epoch())),
              CertExpiryBand::expired);
}

TEST_F(RecordBuilding, BundlesOfSameNamedWebhookConfigurationsStayApartInOwnerOrder)
{
    using Kind = CertRecord::Kind;
    const auto sooner = TestCertificate::make({.commonName = "Sooner", .notAfterOffset = 12h, .isAuthority = true});
    sources.validating.items = {bundle(Kind::webhookBundle, "validating", "hooks", root.certPem() + sooner.certPem(), std::nullopt)};
    sources.mutating.items = {bundle(Kind::webhookBundle, "mutating", "hooks", root.certPem(), std::nullopt)};
    sources.crds.items = {bundle(Kind::crdConversionBundle, "", "widgets.example.com", "", std::nullopt)};
    sources.apiServices.items = {bundle(Kind::apiServiceBundle, "", "v1.metrics", root.certPem(), std::nullopt)};
    const auto records = buildRecords(sources, {});
    EXPECT_THAT(builtIDs(records), ElementsAre("webhookBundle|validating|hooks", "webhookBundle|mutating|hooks",
                                          "apiServiceBundle|v1.metrics", "crdConversionBundle|widgets.example.com"));
    EXPECT_EQ(records[0].subjectCN, "Sooner") << "the CA that expires first is the bundle's leaf";
    EXPECT_EQ(records[0].namespaceName, "prod");
    EXPECT_TRUE(records[0].sans.empty());
    EXPECT_FALSE(records[0].fingerprintSHA256);
}

TEST_F(RecordBuilding, ConsumersPredatingTheCertificateMakeItStale)
{
    addSecret("prod", "web-tls", web.certPem());
    const auto issued = validityStart(pemChain(web.certPem()).front());
    auto pod = [&](std::string name, std::optional<kube::Timestamp> start, bool subPath, bool reloader) {
        PodMount mount;
        mount.namespaceName = "prod";
        mount.pod = std::move(name);
        mount.labels = {{"app", "web"}};
        mount.startTime = start;
        mount.secretNames = {"web-tls"};
        if (subPath)
            mount.subPathSecrets = {"web-tls"};
        mount.hasReloaderAnnotation = reloader;
        return mount;
    };
    sources.pods.items = {pod("web-c", issued - 1s, false, false), pod("web-b", issued, false, false),
                          pod("web-a", std::nullopt, false, true), pod("web-d", issued - 3600s, true, false)};
    sources.services.items = {{"prod", "web", {{"app", "web"}}, {{"https", 8443}}}};
    auto records = buildRecords(sources, {});
    const auto& record = records.front();
    std::vector<std::string> order;
    for (const auto& consumer : record.consumers)
        order.push_back(consumer.pod + (consumer.predatesCert ? "*" : ""));
    EXPECT_THAT(order, ElementsAre("web-c*", "web-d*", "web-a", "web-b"));
    EXPECT_EQ(record.stale, (CertRecord::StaleState{true, 2, true}));
    EXPECT_FALSE(record.consumersLackReloader());
    ASSERT_TRUE(record.probeTarget);
    EXPECT_EQ(*record.probeTarget, (CertRecord::ProbeTarget{"prod", "web", 8443, "https", "web.prod.svc"}));
}

TEST_F(RecordBuilding, UnreadableSecretsAreRecordsAndServiceReferencesGainTheirPortName)
{
    sources.unreadableSecrets = {{"prod", "broken-tls", "\"tls.crt\" holds no readable certificate."}};
    sources.validating.items = {bundle(CertRecord::Kind::webhookBundle, "validating", "hooks", "", std::nullopt)};
    sources.services.items = {{"prod", "hooks", {}, {{"metrics", 9090}, {"webhook", 443}}}};
    const auto records = buildRecords(sources, {3, 14});
    EXPECT_THAT(builtIDs(records), ElementsAre("secret|prod|broken-tls", "webhookBundle|validating|hooks"));
    EXPECT_EQ(records[0].unreadable, "\"tls.crt\" holds no readable certificate.");
    EXPECT_EQ(records[0].expiryBand(kube::Timestamp{}), CertExpiryBand::unknown);
    EXPECT_EQ(records[0].thresholds, (CertThresholds{3, 14}));
    EXPECT_EQ(records[1].probeTarget->portName, "webhook");
    EXPECT_TRUE(buildRecords({}, {}).empty());
}

} // namespace
} // namespace dorvane::certificates
