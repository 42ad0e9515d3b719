// The inventory model scanning the demo cluster of the test API server through a connected session.
#include "Dorvane/certificates/CertificatesModel.h"
#include "Dorvane/certificates/RecordBuilder.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/defaults/UserDefaults.h"
#include "tests/Dorvane/TestLoop.h"
#include "tests/Dorvane/certificates/DemoInventoryTest.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/io_context.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace dorvane::certificates {
namespace {

using namespace std::chrono_literals;
using State = CertSourceCoverage::State;
using ::testing::ElementsAre;

class CertificatesModelTest : public DemoInventoryTest {};

TEST_F(CertificatesModelTest, ScanOfTheDemoFindsEveryCertificateWithItsBandJoinsAndFindings)
{
    connect("admin");
    EXPECT_EQ(model->scanKey(), "certs|" + std::to_string(session->dynamicClient()->serial()));
    scanOnce();
    ASSERT_TRUE(model->hasScanned());

    // Coverage, in order, the kubeconfig last.
    std::vector<std::string> chips;
    for (const auto& entry : model->coverage())
        chips.push_back(entry.id);
    EXPECT_THAT(chips, ElementsAre("secrets", "crs", "webhooks", "apiservices", "crds", "pods", "services", "kubeconfig"));
    EXPECT_EQ(coverage("secrets"), State::ok(6));
    EXPECT_EQ(coverage("crs"), State::ok(4));
    EXPECT_EQ(coverage("webhooks"), State::ok(3));
    EXPECT_EQ(coverage("apiservices"), State::ok(2)) << "the local APIServices name no Service";
    EXPECT_EQ(coverage("crds"), State::ok(1));
    EXPECT_EQ(coverage("kubeconfig"), State::ok(2));
    EXPECT_EQ(coverage("pods").kind, State::Case::ok);
    EXPECT_EQ(coverage("services").kind, State::Case::ok);

    // Bands.
    EXPECT_EQ(band("secret|shop|storefront-tls"), CertExpiryBand::critical);
    EXPECT_EQ(band("secret|monitoring|grafana-tls"), CertExpiryBand::warning);
    EXPECT_EQ(band("secret|monitoring|legacy-metrics-tls"), CertExpiryBand::expired);
    EXPECT_EQ(band("secret|payments|payments-api-tls"), CertExpiryBand::ok);
    EXPECT_EQ(band("cr|shop|checkout"), CertExpiryBand::unknown);
    EXPECT_EQ(record("secret|monitoring|grafana-tls").chain.size(), 2u);
    EXPECT_EQ(record("secret|shop|web-tls").unreadable, "\"tls.crt\" holds no readable certificate.");

    // cert-manager facts.
    const auto& storefront = record("secret|shop|storefront-tls");
    ASSERT_TRUE(storefront.cr);
    EXPECT_EQ(storefront.cr->name, "storefront");
    EXPECT_EQ(storefront.cr->ready, true);
    EXPECT_EQ(storefront.cr->revision, 3);
    EXPECT_FALSE(storefront.crSecretMismatch);
    const auto& checkout = record("cr|shop|checkout");
    EXPECT_EQ(checkout.cr->ready, false);
    EXPECT_EQ(checkout.cr->readyMessage, "Issuing certificate as Secret does not exist");
    EXPECT_EQ(checkout.secretName, "checkout-tls");

    // Consumers, stale serving and the probe target.
    ASSERT_EQ(storefront.consumers.size(), 2u);
    EXPECT_EQ(storefront.stale, CertRecord::StaleState{});
    EXPECT_FALSE(storefront.consumersLackReloader());
    EXPECT_EQ(storefront.probeTarget, (CertRecord::ProbeTarget{"shop", "storefront", 443, "https", "storefront.shop.svc"}));
    const auto& payments = record("secret|payments|payments-api-tls");
    EXPECT_EQ(payments.stale, (CertRecord::StaleState{true, 2, true}));
    EXPECT_TRUE(payments.consumersLackReloader());
    EXPECT_EQ(payments.consumers.front().pod, "payments-api-7d5b8c6f9-4nq8r");

    // Drift of the bundles, the same-named pair apart.
    EXPECT_EQ(record("webhookBundle|validating|cert-manager-webhook").drift,
              verifiedDrift("Serving leaf (Secret cert-manager/cert-manager-webhook-ca) chains to a bundle CA."));
    EXPECT_EQ(record("webhookBundle|mutating|cert-manager-webhook").drift,
              record("webhookBundle|validating|cert-manager-webhook").drift);
    EXPECT_EQ(record("webhookBundle|mutating|policy-engine").drift,
              driftedDrift("Serving leaf (Secret payments/payments-api-tls) does NOT chain to any CA in the bundle."));
    EXPECT_THAT(record("webhookBundle|mutating|policy-engine").webhookNames,
                ElementsAre("mutate.policy.example.com", "default.policy.example.com"));
    EXPECT_EQ(record("apiServiceBundle|v1beta1.metrics.k8s.io").drift, unverifiedDrift(driftText::insecure));
    EXPECT_EQ(record("apiServiceBundle|v1beta1.custom.metrics.k8s.io").drift, unverifiedDrift(driftText::noAnnotation));
    EXPECT_EQ(record("crdConversionBundle|gizmos.example.com").drift,
              verifiedDrift("Serving leaf (Secret shop/storefront-tls) chains to a bundle CA."));
    EXPECT_EQ(record("webhookBundle|validating|cert-manager-webhook").probeTarget->portName, "https");

    // The kubeconfig's certificates close the list.
    ASSERT_GE(model->records().size(), 2u);
    EXPECT_EQ(model->records()[model->records().size() - 2].id, "kubeconfig|client|admin");
    EXPECT_EQ(model->records().back().id, "kubeconfig|ca|admin");
    EXPECT_EQ(model->records().back().name, "cluster CA \u00b7 admin");

    const auto summary = model->summaryCounts();
    EXPECT_EQ(summary.expired, 1);
    EXPECT_EQ(summary.critical, 1);
    EXPECT_EQ(summary.stale, 1);
    EXPECT_EQ(summary.drift, 1);
    EXPECT_EQ(summary.total, std::int64_t(model->records().size()));
}

TEST_F(CertificatesModelTest, ADeniedSourceIsDeniedAndTheOthersStillCount)
{
    // The token user may read every source but the Secrets.
    const std::vector<std::string> read{"get", "list", "watch"};
    server.setRules(server.credentials().tokenUser,
                    {{read, {""}, {"namespaces", "pods", "services", "nodes", "events"}, {}, {}},
                     {read,
                      {"cert-manager.io", "admissionregistration.k8s.io", "apiregistration.k8s.io", "apiextensions.k8s.io"},
                      {"*"},
                      {},
                      {}}});
    connect("token");
    scanOnce();
    EXPECT_EQ(coverage("secrets"), State::denied());
    EXPECT_EQ(coverage("crs"), State::ok(4));
    EXPECT_EQ(coverage("pods").kind, State::Case::ok);
    EXPECT_EQ(coverage("kubeconfig"), State::ok(1)) << "a token user has no client certificate";
    // Without the Secrets every Certificate stands alone and no bundle can be checked at rest.
    EXPECT_EQ(record("cr|shop|storefront").kind, CertRecord::Kind::certManagerCR);
    EXPECT_EQ(record("webhookBundle|mutating|policy-engine").drift, unverifiedDrift(driftText::secretUnreadable));
    EXPECT_FALSE(model->record("secret|shop|storefront-tls"));
}

TEST_F(CertificatesModelTest, AMissingAPIGroupIsAbsentAndAFailingOneAnError)
{
    connect("admin");
    server.setFault("/apis/cert-manager.io/v1/certificates",
                    kubetest::Fault::withStatus(404, R"({"kind":"Status","code":404,"reason":"NotFound"})"));
    server.setFault("/apis/admissionregistration.k8s.io/v1/mutatingwebhookconfigurations",
                    kubetest::Fault::withStatus(500, "etcd is unhappy"));
    scanOnce();
    EXPECT_EQ(coverage("crs"), State::absent());
    EXPECT_EQ(coverage("webhooks"), State::error("HTTP 500: etcd is unhappy"));
    EXPECT_EQ(coverage("secrets"), State::ok(6));
    EXPECT_FALSE(record("secret|shop|storefront-tls").cr);
}

TEST_F(CertificatesModelTest, EditedThresholdsRegradeWithoutARescan)
{
    connect("admin");
    scanOnce();
    auto secretLists = [&] {
        const auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/api/v1/secrets"; });
    };
    const auto listed = secretLists();
    ASSERT_EQ(band("secret|monitoring|grafana-tls"), CertExpiryBand::warning);
    defaults->set(CertThresholds::criticalKey, 21);
    EXPECT_EQ(model->thresholds(), (CertThresholds{21, 28}));
    EXPECT_EQ(band("secret|monitoring|grafana-tls"), CertExpiryBand::critical);
    defaults->set(CertThresholds::warningKey, 3); // raised to the critical count
    EXPECT_EQ(model->thresholds(), (CertThresholds{21, 21}));
    EXPECT_EQ(secretLists(), listed);
    scanOnce();
    EXPECT_EQ(record("secret|payments|payments-api-tls").thresholds, (CertThresholds{21, 21}));
}

TEST_F(CertificatesModelTest, AScanAskedForWhileOneRunsRunsAgainWhenItEnds)
{
    connect("admin");
    model->setSelectedID("secret|shop|storefront-tls");
    tasks->spawn(model->scan(), "first");
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return model->isScanning(); }));
    // The loop that asked for the first scan goes (a reconnect), and a new one asks.
    tasks->cancelAll();
    tasks->spawn(model->scan(), "second");
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return model->completedScans() == 1 && !model->isScanning(); }, 30s));
    EXPECT_TRUE(model->hasScanned());
    EXPECT_EQ(model->selectedID(), "secret|shop|storefront-tls");
    server.remove({{"", "secrets"}, "shop", "storefront-tls"});
    scanOnce();
    EXPECT_FALSE(model->selectedID()) << "a record gone with the rescan is no longer selected";
}

} // namespace
} // namespace dorvane::certificates
