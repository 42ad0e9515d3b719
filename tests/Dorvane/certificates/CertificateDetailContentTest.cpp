// What the certificate detail shows of a record, and its kubectl lines: quoted as a shell reads them
// back, naming the configuration a webhook bundle belongs to and this context for the kubeconfig's
// records, and run through `sh -c` with the machine's kubectl against the demo cluster.
#include "Dorvane/certificates/CertificateDetailContent.h"
#include "tests/Dorvane/certificates/DemoInventoryTest.h"
#include "tests/Platform/x509/TestCertificates.h"
#include "tests/support/PastedCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace dorvane::certificates {
namespace {

using components::StatusSeverity;
using x509::testing::TestCertificate;
using Kind = CertRecord::Kind;

const kube::Timestamp detailNow = *kube::parseIso8601("2026-12-16T10:00:00Z");

CertificateDetailContent::Inputs inputsAt(kube::Timestamp now)
{
    CertificateDetailContent::Inputs inputs;
    inputs.now = now;
    inputs.dateText = [](kube::Timestamp) { return std::string("DATE"); };
    return inputs;
}

std::vector<std::string> keys(const std::vector<CertificateDetailContent::Row>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.key);
    return out;
}

TEST(CertificateDetailContent, IdentityValidityAndTheCertManagerBlock)
{
    CertRecord record;
    record.id = "secret|shop|web";
    record.name = "web";
    record.namespaceName = "shop";
    record.fingerprintSHA256 = std::string(64, 'a');
    record.subjectCN = "web.shop.svc";
    record.sans = {"web.shop.svc", "web.example.com"};
    auto content = CertificateDetailContent::of(record, inputsAt(detailNow));
    EXPECT_EQ(content.chip, (FindingChip{"No expiry data", StatusSeverity::unknown}));
    EXPECT_THAT(keys(content.identity), ::testing::ElementsAre("Subject", "SANs", "SHA-256"));
    EXPECT_EQ(content.identity[1].value, "web.shop.svc, web.example.com");
    EXPECT_EQ(content.identity[2].value, std::string(24, 'a') + "\u2026");
    EXPECT_EQ(content.identity[2].help, std::string(64, 'a'));
    EXPECT_TRUE(content.validity.empty());
    EXPECT_THAT(content.noTargetNote.value_or(""),
                ::testing::StartsWith("No service is auto-resolvable for this certificate \u2014 use \"Probe endpoint\" in the toolbar"));

    // A chain of three, a critical expiry, and cert-manager's facts.
    const auto one = TestCertificate::make({.commonName = "x"});
    record.chain.assign(3, *x509::Certificate::fromDer(one.der()));
    record.notAfter = detailNow + std::chrono::hours(24 * 3);
    record.cr.emplace();
    record.cr->ready = false;
    record.cr->readyMessage = "Issuing";
    record.cr->revision = 4;
    record.crSecretMismatch = true;
    content = CertificateDetailContent::of(record, inputsAt(detailNow));
    EXPECT_EQ(content.chip, (FindingChip{"Critical expiry", StatusSeverity::error}));
    EXPECT_EQ(content.identity.back().value, "3 certificates (leaf first)");
    EXPECT_THAT(keys(content.validity), ::testing::ElementsAre("Not after", "Expires"));
    EXPECT_EQ(content.validity[1].value, "in 3 d");
    ASSERT_TRUE(content.certManager);
    EXPECT_EQ(content.certManager->ready, (FindingChip{"Not Ready", StatusSeverity::warning}));
    EXPECT_EQ(content.certManager->message, "Issuing");
    EXPECT_THAT(keys(content.certManager->rows), ::testing::ElementsAre("Revision"));
    EXPECT_TRUE(content.certManager->mismatchNote);
    EXPECT_TRUE(content.unreadableNote) << "no leaf, and a Certificate";
    record.cr->ready = true;
    EXPECT_EQ(CertificateDetailContent::of(record, inputsAt(detailNow)).certManager->message, std::nullopt);
}

TEST(CertificateDetailContent, ConsumersProbeAndBundleAuthorities)
{
    CertRecord record;
    record.id = "webhookBundle|mutating|hooks";
    record.kind = Kind::webhookBundle;
    record.name = "hooks";
    record.webhookNames = {"a.example.com", "b.example.com"};
    auto content = CertificateDetailContent::of(record, inputsAt(detailNow));
    EXPECT_TRUE(content.bundle);
    EXPECT_TRUE(content.authorities.empty());
    EXPECT_EQ(content.webhooksLine, "Webhooks: a.example.com, b.example.com");
    EXPECT_FALSE(content.noTargetNote) << "bundles without a target show nothing there";

    // The CA rows grade with the stored thresholds, clamped.
    const auto ca = TestCertificate::make(
        {.commonName = "Hooks CA", .notAfterOffset = std::chrono::hours(24 * 5), .isAuthority = true, .reference = detailNow});
    record.chain = {*x509::Certificate::fromDer(ca.der())};
    auto inputs = inputsAt(detailNow);
    inputs.storedThresholds = CertThresholds::clamped(-3, 2); // (0, 2): five days is ok
    EXPECT_EQ(CertificateDetailContent::of(record, inputs).authorities[0].symbol, "checkmark.circle.fill");
    inputs.storedThresholds = CertThresholds::clamped(7, 1); // (7, 7): critical
    content = CertificateDetailContent::of(record, inputs);
    EXPECT_EQ(content.authorities[0].symbol, "xmark.octagon.fill");
    EXPECT_EQ(content.authorities[0].subject, "Hooks CA");
    EXPECT_EQ(content.authorities[0].expires, "in 5 d");

    record.probeTarget = CertRecord::ProbeTarget{"payments", "api", 8443, std::nullopt, "api.payments.svc"};
    CertConsumer annotated{"shop", "web-0", std::nullopt, false, true, true};
    CertConsumer frozen{"shop", "web-1", std::nullopt, true, false, true};
    record.consumers = {annotated, frozen};
    inputs.portForwardAllowed = false;
    content = CertificateDetailContent::of(record, inputs);
    ASSERT_TRUE(content.probe);
    EXPECT_EQ(content.probe->targetLine, "svc/api.payments:8443 \u00b7 SNI api.payments.svc");
    EXPECT_FALSE(content.probe->enabled);
    EXPECT_EQ(content.probe->help, "Your role can't port-forward in payments \u2014 Dorvane's WebSocket dial needs get on "
                                   "pods/portforward (kubectl's SPDY needs create; the grants differ).");
    inputs.portForwardAllowed = std::nullopt;
    EXPECT_TRUE(CertificateDetailContent::of(record, inputs).probe->enabled) << "undecided is allowed";
    ASSERT_EQ(content.consumers.size(), 2u);
    EXPECT_EQ(content.consumers[0].accessibilityText,
              "Pod web-0 in shop, started before this certificate was issued, has Reloader annotations");
    EXPECT_EQ(content.consumers[0].staleChip, (FindingChip{"predates cert", StatusSeverity::warning}));
    EXPECT_EQ(content.consumers[1].staleChip, (FindingChip{"frozen \u2014 subPath", StatusSeverity::error}));
    EXPECT_TRUE(content.predatesNote);
    EXPECT_FALSE(content.reloaderNote) << "one consumer is annotated";
}

TEST(CertificateDetailContent, KubectlLinesQuoteEveryWordAndNameTheirSource)
{
    CertRecord secret;
    secret.kind = Kind::tlsSecret;
    secret.name = "web tls";
    EXPECT_THAT(CertificateDetailContent::kubectlEquivalents(secret, std::nullopt),
                ::testing::ElementsAre("kubectl get secret 'web tls' -n default -o jsonpath='{.data.tls\\.crt}' | base64 -d "
                                     "| openssl x509 -noout -subject -dates -fingerprint -sha256"));
    CertRecord hooks;
    hooks.kind = Kind::webhookBundle;
    hooks.name = "policy";
    hooks.webhookConfigurationType = "mutating";
    EXPECT_THAT(CertificateDetailContent::kubectlEquivalents(hooks, std::nullopt)[0],
                ::testing::StartsWith("kubectl get mutatingwebhookconfiguration policy -o jsonpath='{range .webhooks[*]}"));
    CertRecord client;
    client.kind = Kind::kubeconfigClient;
    EXPECT_THAT(CertificateDetailContent::kubectlEquivalents(client, std::string("it's mine")),
                ::testing::ElementsAre("kubectl config view --raw --minify --context 'it'\\''s mine' -o "
                                     "jsonpath='{.users[0].user.client-certificate-data}' | base64 -d | openssl x509 "
                                     "-noout -subject -dates"));
}

class KubectlLinesTest : public DemoInventoryTest {
protected:
    // The line as a user pasting it runs it.
    int paste(const std::string& command, std::string& output)
    {
        return dorvane::test::runPasted(folder, command, output);
    }
};

TEST_F(KubectlLinesTest, EveryKindsLinesReadItsCertificateWithTheRealKubectl)
{
    if (access("/usr/bin/kubectl", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0)
        GTEST_SKIP() << "kubectl or openssl is not installed";
    connect("admin");
    scanOnce();
    // Another context becomes the current one: the kubeconfig's lines must still read this one.
    std::string switched;
    ASSERT_EQ(paste("kubectl config use-context token", switched), 0) << switched;
    struct Case {
        const char* id;
        std::vector<std::string> subjects; // each must be printed
    };
    const std::vector<Case> cases{
        {"secret|shop|storefront-tls", {"storefront.shop.svc"}},
        {"cr|shop|checkout", {}},
        {"webhookBundle|mutating|cert-manager-webhook", {"cert-manager-webhook-ca"}},
        {"webhookBundle|mutating|policy-engine", {"Policy Engine CA (retired)"}},
        {"apiServiceBundle|v1beta1.custom.metrics.k8s.io", {"Demo Root CA"}},
        {"crdConversionBundle|gizmos.example.com", {"Demo Issuing CA"}},
        {"kubeconfig|client|admin", {}},
        {"kubeconfig|ca|admin", {}},
    };
    for (const auto& c : cases) {
        const auto* found = model->record(c.id);
        if (!found) {
            ADD_FAILURE() << "no record " << c.id;
            continue;
        }
        const auto lines = CertificateDetailContent::kubectlEquivalents(*found, session->currentContextName());
        ASSERT_EQ(lines.size(), 1u);
        std::string output;
        EXPECT_EQ(paste(lines[0], output), 0) << lines[0] << "\n" << output;
        for (const auto& subject : c.subjects)
            EXPECT_THAT(output, ::testing::HasSubstr(subject)) << lines[0];
        const char* printed = found->kind == Kind::certManagerCR ? "kind: Certificate" : "notAfter=";
        EXPECT_THAT(output, ::testing::HasSubstr(printed)) << lines[0];
    }
}

} // namespace
} // namespace dorvane::certificates
