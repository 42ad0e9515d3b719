// The wire probe against the demo cluster of the test API server: a forward of its own to a backend
// pod of each record's Service, a handshake with the record's server name, and the verdict; the
// failures of a forward and of a handshake; the manual probe; and the pane's rescan loop.
#include "Dorvane/certificates/ProbeVerdict.h"
#include "tests/Dorvane/ProcessListeners.h"
#include "tests/Dorvane/certificates/DemoInventoryTest.h"
#include "tests/Platform/x509/TestCertificates.h"
#include "tests/support/Scenarios.h"
#include "tests/support/subresources/PortBackends.h"

#include "Platform/kube/Base64.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dorvane::certificates {
namespace {

using Verdict = CertProbeAttempt::Verdict::Case;
using x509::testing::CertificateSpec;
using x509::testing::TestCertificate;

class CertificateProbeTest : public DemoInventoryTest {
protected:
    // Runs one probe of the record to its end and returns its attempt.
    CertProbeAttempt probed(const std::string& id)
    {
        const auto before = model->probeAttempt(id) ? std::optional(*model->probeAttempt(id)) : std::nullopt;
        tasks->spawn(model->probe(id), "probe");
        EXPECT_TRUE(dorvane::testing::runUntil(io, [&] { return model->probing().contains(id); }, 5s)) << id;
        EXPECT_TRUE(dorvane::testing::runUntil(io, [&] { return !model->probing().contains(id); }, 30s)) << id;
        const auto* attempt = model->probeAttempt(id);
        if (!attempt)
            throw std::runtime_error("no attempt for " + id);
        return *attempt;
    }

    // A TLS Secret of `name` in "default", mounted by a running pod that a Service selects, whose
    // port 443 reaches pod port 8443.
    TestCertificate seedServedSecret(const std::string& name)
    {
        CertificateSpec spec;
        spec.commonName = name + ".default.svc";
        spec.dnsNames = {name + ".default.svc"};
        spec.notBeforeOffset = -std::chrono::hours(24 * 3);
        const auto leaf = TestCertificate::make(spec);
        server.seed(boost::json::object{
            {"apiVersion", "v1"},
            {"kind", "Secret"},
            {"metadata", {{"name", name + "-tls"}, {"namespace", "default"}}},
            {"type", "kubernetes.io/tls"},
            {"data", {{"tls.crt", kube::encodeBase64(leaf.certPem())}, {"tls.key", kube::encodeBase64(leaf.keyPem())}}}});
        kubetest::PodShape shape;
        shape.namespaceName = "default";
        shape.name = name + "-0";
        shape.node = "worker-1";
        shape.app = name;
        auto pod = kubetest::makePod(shape);
        auto& podSpec = pod["spec"].as_object();
        podSpec["volumes"] = boost::json::array{{{"name", "tls"}, {"secret", {{"secretName", name + "-tls"}}}}};
        podSpec["containers"].as_array()[0].as_object()["volumeMounts"] =
            boost::json::array{{{"name", "tls"}, {"mountPath", "/tls"}}};
        server.seed(pod);
        server.seed(boost::json::object{
            {"apiVersion", "v1"},
            {"kind", "Service"},
            {"metadata", {{"name", name}, {"namespace", "default"}}},
            {"spec",
             {{"selector", {{"app", name}}},
              {"ports", boost::json::array{{{"name", "https"}, {"port", 443}, {"targetPort", 8443}, {"protocol", "TCP"}}}}}}});
        return leaf;
    }

    // Scans until the record has a probe target (the demo's endpoint controller keeps up once a second).
    void scanUntilTargeted(const std::string& id)
    {
        for (int i = 0; i < 20; ++i) {
            scanOnce();
            if (model->record(id) && model->record(id)->probeTarget &&
                !server.objects({"discovery.k8s.io", "endpointslices"}, "default").empty())
                return;
            dorvane::testing::runFor(io, 200ms);
        }
        FAIL() << "no probe target for " << id;
    }
};

TEST_F(CertificateProbeTest, EachServingPodIsJudgedAgainstWhatIsStored)
{
    connect("admin");
    scanOnce();
    struct Case {
        const char* id;
        Verdict verdict;
        const char* servedSubject;
    };
    const std::vector<Case> cases{
        {"secret|shop|storefront-tls", Verdict::matchesSecret, "storefront.shop.svc"},
        {"secret|payments|payments-api-tls", Verdict::staleServing, "payments-api.payments.svc"},
        {"secret|cert-manager|cert-manager-webhook-tls", Verdict::matchesSecret, "cert-manager-webhook"},
        {"webhookBundle|validating|cert-manager-webhook", Verdict::bundleVerified, "cert-manager-webhook"},
        {"webhookBundle|mutating|policy-engine", Verdict::bundleDrift, "payments-api.payments.svc"},
        {"crdConversionBundle|gizmos.example.com", Verdict::bundleVerified, "storefront.shop.svc"},
    };
    for (const auto& c : cases) {
        const auto attempt = probed(c.id);
        EXPECT_EQ(attempt.errorMessage, std::nullopt) << c.id;
        EXPECT_EQ(attempt.verdict.kind, c.verdict) << c.id;
        EXPECT_EQ(attempt.servedSubjectCN, c.servedSubject) << c.id;
        EXPECT_EQ(attempt.servedFingerprint->size(), 64u);
    }
    EXPECT_EQ(model->probeAttempt("secret|payments|payments-api-tls")->verdict.text,
              "The served leaf differs from the Secret's \u2014 the workload is serving a certificate that is no longer "
              "at rest. Restart it to pick up the renewal.");
    EXPECT_EQ(model->probeAttempt("secret|shop|storefront-tls")->servedChainCount, 2);
    // The policy engine's drift, found at rest, is counted once with its probe's confirmation.
    EXPECT_EQ(model->summaryCounts().drift, 1);
    // Every forward ended with its probe.
    EXPECT_TRUE(dorvane::testing::runUntil(io, [&] { return server.openPortForwards() == 0; }, 5s));

    // The forward's own account of a Service nothing backs.
    const auto unbacked = probed("apiServiceBundle|v1beta1.custom.metrics.k8s.io");
    EXPECT_EQ(unbacked.errorMessage, "The forward's backend connection failed: Service prometheus-adapter has no "
                                     "endpoints \u2014 nothing is selected by it yet.");
    EXPECT_EQ(unbacked.verdict.kind, Verdict::informational);
    EXPECT_EQ(unbacked.servedChainCount, 0);
}

TEST_F(CertificateProbeTest, ABackendThatFailsReportsThroughTheErrorChannelAndARepeatIsDropped)
{
    connect("admin");
    seedServedSecret("bare");
    scanUntilTargeted("secret|default|bare-tls");
    const std::string id = "secret|default|bare-tls";
    // Nothing listens on the pod port: the error channel says why, and the probe shows it.
    tasks->spawn(model->probe(id), "first");
    tasks->spawn(model->probe(id), "second, dropped");
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return model->probing().contains(id); }, 5s));
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return !model->probing().contains(id); }, 30s));
    const auto* attempt = model->probeAttempt(id);
    ASSERT_NE(attempt, nullptr);
    EXPECT_THAT(*attempt->errorMessage,
                ::testing::StartsWith("The forward's backend connection failed: error forwarding port 8443 to pod bare-0"));
    EXPECT_EQ(model->probeAttempts().size(), 1u);

    // Not TLS (an echo answers the hello with itself): the handshake's own error.
    server.setPortBackend("default", "bare-0", 8443, kubetest::PortBackend::echo());
    EXPECT_THAT(*probed(id).errorMessage, ::testing::StartsWith("The TLS handshake failed"));
    EXPECT_TRUE(dorvane::testing::runUntil(io, [&] { return server.openPortForwards() == 0; }, 5s));

    // Nothing to probe: no change at all.
    tasks->spawn(model->probe("secret|monitoring|legacy-metrics-tls"), "no target");
    tasks->spawn(model->probe("no such record"), "no record");
    dorvane::testing::runFor(io, 100ms);
    EXPECT_FALSE(model->probeAttempt("secret|monitoring|legacy-metrics-tls"));
    EXPECT_TRUE(model->probing().empty());
}

TEST_F(CertificateProbeTest, ASilentBackendTimesOutAfterSixSecondsAndTheForwardFreesItsLocalPort)
{
    connect("admin");
    seedServedSecret("quiet");
    const std::string id = "secret|default|quiet-tls";
    scanUntilTargeted(id);
    server.setPortBackend("default", "quiet-0", 8443, kubetest::PortBackend::silent());
    const auto before = dorvane::testing::processListeningPorts();
    tasks->spawn(model->probe(id), "probe");
    // The probe's own forward listens on a local port while the handshake waits.
    std::set<std::uint16_t> opened;
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] {
        for (const auto port : dorvane::testing::processListeningPorts())
            if (!before.contains(port))
                opened.insert(port);
        return !opened.empty();
    }, 5s));
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return !model->probing().contains(id); }, 30s));
    EXPECT_EQ(model->probeAttempt(id)->errorMessage, "The endpoint didn't complete a TLS handshake within 6 seconds.");
    EXPECT_TRUE(dorvane::testing::runUntil(io, [&] { return server.openPortForwards() == 0; }, 5s));
    // Once the probe has ended, its port is nobody's: another listener takes it.
    EXPECT_EQ(dorvane::testing::processListeningPorts(), before);
    for (const auto port : opened) {
        boost::system::error_code error;
        boost::asio::ip::tcp::acceptor again(io);
        again.open(boost::asio::ip::tcp::v4(), error);
        again.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true), error);
        again.bind({boost::asio::ip::make_address_v4("127.0.0.1"), port}, error);
        if (!error)
            again.listen(boost::asio::socket_base::max_listen_connections, error);
        EXPECT_FALSE(error) << "port " << port << ": " << error.message();
    }
}

TEST_F(CertificateProbeTest, ManualProbeReadsWhatAnyEndpointServesAndDropsARepeat)
{
    connect("admin");
    const auto root = TestCertificate::make({.commonName = "Manual Root", .isAuthority = true, .serial = 7});
    const auto leaf = TestCertificate::make({.commonName = "local.test", .dnsNames = {"local.test"}, .serial = 8}, &root);
    kubetest::PortBackends backends;
    const auto port = backends.start(kubetest::PortBackend::tls(leaf.certPem() + root.certPem(), leaf.keyPem()));
    tasks->spawn(model->runManualProbe("127.0.0.1", port, std::string("local.test")), "manual");
    tasks->spawn(model->runManualProbe("127.0.0.1", 1, std::nullopt), "manual, dropped");
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return model->manualProbe().has_value() && !model->manualProbeRunning(); }, 30s));
    const auto& shown = *model->manualProbe();
    EXPECT_EQ(shown.errorMessage, std::nullopt);
    EXPECT_EQ(shown.verdict.kind, Verdict::informational);
    EXPECT_EQ(shown.servedSubjectCN, "local.test");
    EXPECT_EQ(shown.servedIssuerCN, "Manual Root");
    EXPECT_EQ(shown.servedChainCount, 2);
    EXPECT_TRUE(shown.servedNotAfter.has_value());

    // A failure replaces the earlier result.
    tasks->spawn(model->runManualProbe("127.0.0.1", 70000, std::nullopt), "manual, bad port");
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return model->manualProbe()->errorMessage.has_value(); }, 30s));
    EXPECT_EQ(model->manualProbe()->servedChainCount, 0);
}

TEST_F(CertificateProbeTest, TheLoopScansAgainAfterEachInterval)
{
    connect("admin");
    auto loop = tasks->spawn(model->scanLoop(50ms), "loop");
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return model->completedScans() >= 3; }, 30s));
    tasks->cancel(loop);
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return !model->isScanning() && !tasks->isRunning(loop); }, 30s));
    const auto scans = model->completedScans();
    dorvane::testing::runFor(io, 200ms);
    EXPECT_EQ(model->completedScans(), scans);
}

TEST(CertificateProbeVerdict, CertManagerExpiryDecidesWithoutAFingerprint)
{
    const auto leaf = TestCertificate::make({.commonName = "cr.test", .notAfterOffset = std::chrono::hours(24 * 30)});
    const std::vector<x509::Certificate> served{*x509::Certificate::fromDer(leaf.der())};
    const auto servedNotAfter = std::chrono::time_point_cast<kube::Timestamp::duration>(served[0].notAfter());
    CertRecord record;
    record.kind = CertRecord::Kind::certManagerCR;
    const auto at = std::chrono::system_clock::now();
    EXPECT_EQ(certProbeVerdict(&record, served, at).verdict.kind, Verdict::informational);
    record.cr.emplace();
    EXPECT_EQ(certProbeVerdict(&record, served, at).verdict.kind, Verdict::informational);
    for (const auto offset : {119s, -119s}) {
        record.cr->notAfter = servedNotAfter + offset;
        EXPECT_EQ(certProbeVerdict(&record, served, at).verdict.kind, Verdict::matchesCR);
    }
    record.cr->notAfter = servedNotAfter + 120s;
    const auto stale = certProbeVerdict(&record, served, at).verdict;
    EXPECT_EQ(stale.kind, Verdict::staleServing);
    EXPECT_EQ(stale.text, "The served certificate expires " + probeDateText(servedNotAfter) +
                              " but cert-manager's current certificate expires " +
                              probeDateText(servedNotAfter + 120s) + " \u2014 renewed but not reloaded.");
    // A bundle without CAs has nothing to judge against; no record: a manual probe.
    record.kind = CertRecord::Kind::webhookBundle;
    EXPECT_EQ(certProbeVerdict(&record, served, at).verdict.kind, Verdict::informational);
    EXPECT_EQ(certProbeVerdict(nullptr, served, at).servedSubjectCN, "cr.test");
}

} // namespace
} // namespace dorvane::certificates
