// Decoding the source lists (all optional, a wrong type fails the whole list, only "tls.crt" of a
// Secret decoded) and reading their items into parsed records.
#include "Dorvane/certificates/CertificateParseCache.h"
#include "Dorvane/certificates/SourceReaders.h"
#include "Dorvane/client/JSONDecoding.h"
#include "Platform/kube/Base64.h"
#include "tests/Platform/x509/TestCertificates.h"

#include <boost/json/parse.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dorvane::certificates {
namespace {

using ::testing::ElementsAre;
using x509::testing::TestCertificate;

template <typename List>
List decodedList(std::string_view body)
{
    return List::fromJSON(client::json::parseDocument(body));
}

template <typename List>
bool listFails(std::string_view body)
{
    try {
        decodedList<List>(body);
        return false;
    } catch (const client::DecodingError&) {
        return true;
    }
}

std::string base64Text(const std::string& text) { return kube::encodeBase64(text); }

TEST(CertSourceLists, MissingAndNullAreAbsentAndUnknownKeysIgnored)
{
    EXPECT_FALSE(decodedList<TLSSecretList>("{}").items);
    EXPECT_FALSE(decodedList<CertPodList>(R"({"items":null})").items);
    const auto pods = decodedList<CertPodList>(
        R"({"kind":"PodList","items":[{"metadata":{"name":"a","namespace":"n","uid":"u"},"spec":{"nodeName":"x"}}]})");
    ASSERT_TRUE(pods.items);
    EXPECT_FALSE(pods.items->front().startTime);
}

TEST(CertSourceLists, AWrongTypeAnywhereFailsTheWholeList)
{
    EXPECT_TRUE(listFails<APIServiceList>(R"({"items":[{"spec":{"insecureSkipTLSVerify":"true"}}]})"));
    EXPECT_TRUE(listFails<WebhookConfigList>(R"({"items":[{"webhooks":[{"clientConfig":{"service":{"port":"443"}}}]}]})"));
    EXPECT_TRUE(listFails<CRDList>(R"({"items":[{"spec":{"conversion":{"webhook":{"clientConfig":{"caBundle":"a b"}}}}}]})"));
    EXPECT_TRUE(listFails<CertCRList>(R"({"items":[{"status":{"notAfter":"2026-12-16"}}]})"));
    EXPECT_TRUE(listFails<CertServiceList>(R"({"items":[{"spec":{"ports":{}}}]})"));
    EXPECT_FALSE(listFails<CertCRList>(R"({"items":[{"status":{"notAfter":"2026-12-16T10:00:00.123456Z"}}]})"));
}

TEST(CertSourceLists, OnlyTheCertificateOfASecretIsDecoded)
{
    const auto leaf = TestCertificate::make({.commonName = "web"});
    // A broken key, and entries of any other type, are never read.
    const auto list = decodedList<TLSSecretList>(R"({"items":[
        {"metadata":{"name":"web","namespace":"shop"},"data":{"tls.crt":")" + base64Text(leaf.certPem()) +
                                             R"(","tls.key":"%%% not base64","ca.crt":42}},
        {"metadata":{"name":"bare","namespace":"shop"},"data":{"tls.key":"AAAA"}},
        {"metadata":{"name":"garbled","namespace":"shop"},"data":{"tls.crt":")" + base64Text("not a certificate") + R"("}}]})");
    ASSERT_TRUE(list.items);
    ASSERT_EQ(list.items->size(), 3u);
    const auto web = readSecret((*list.items)[0]);
    ASSERT_TRUE(web && std::holds_alternative<ParsedSecretCert>(*web));
    EXPECT_EQ(std::get<ParsedSecretCert>(*web).chain.size(), 1u);
    for (std::size_t i : {1u, 2u}) {
        const auto read = readSecret((*list.items)[i]);
        ASSERT_TRUE(read && std::holds_alternative<UnreadableSecret>(*read)) << i;
    }
    EXPECT_TRUE(listFails<TLSSecretList>(R"({"items":[{"data":{"tls.crt":"abc"}}]})"));
}

TEST(CertSourceReaders, ACertificateTheSecretsRepeatIsReadOnceAndReadsTheSame)
{
    const auto ca = TestCertificate::make({.commonName = "Shared CA", .isAuthority = true});
    const auto first = TestCertificate::make({.commonName = "first", .serial = 2}, &ca);
    const auto second = TestCertificate::make({.commonName = "second", .serial = 3}, &ca);
    const auto negative = TestCertificate::make({.commonName = "negative", .serial = -4}, &ca);
    std::string items;
    for (const auto& [name, pem] : {std::pair{"first", first.certPem() + ca.certPem()},
                                    std::pair{"second", second.certPem() + ca.certPem()},
                                    std::pair{"negative", negative.certPem()}, std::pair{"again", negative.certPem()}})
        items += std::string(items.empty() ? "" : ",") + R"({"metadata":{"name":")" + name +
                 R"(","namespace":"n"},"data":{"tls.crt":")" + base64Text(pem) + R"("}})";
    const auto list = decodedList<TLSSecretList>(R"({"items":[)" + items + "]}");
    ASSERT_EQ(list.items->size(), 4u);

    CertificateParseCache parsed;
    for (const auto& item : *list.items) {
        const auto alone = readSecret(item);
        const auto cached = readSecret(item, &parsed);
        ASSERT_TRUE(alone && cached) << *item.metadata->name;
        ASSERT_EQ(alone->index(), cached->index()) << *item.metadata->name;
        if (const auto* chain = std::get_if<ParsedSecretCert>(&*alone)) {
            const auto& shared = std::get<ParsedSecretCert>(*cached).chain;
            ASSERT_EQ(shared.size(), chain->chain.size());
            for (std::size_t i = 0; i < shared.size(); ++i) {
                EXPECT_EQ(shared[i], chain->chain[i]);
                EXPECT_EQ(shared[i].subjectText(), chain->chain[i].subjectText());
                EXPECT_EQ(shared[i].notAfter(), chain->chain[i].notAfter());
            }
        }
    }
    // The two leaves and their CA; a certificate with a negative serial is never kept, so never read.
    EXPECT_EQ(parsed.size(), 3u);
}

TEST(CertSourceReaders, ReadyConditionOfACertificate)
{
    struct Case {
        const char* conditions;
        std::optional<bool> ready;
    };
    const std::vector<Case> cases{{R"([{"type":"Issuing","status":"True"},{"type":"Ready","status":"False"}])", false},
                                  {R"([{"type":"ready","status":"True"}])", std::nullopt},
                                  {R"([{"status":"True"},{"type":"Ready","status":"true"}])", false},
                                  {R"([{"type":"Ready","status":"True","message":"up to date"}])", true}};
    for (const auto& c : cases) {
        const auto list = decodedList<CertCRList>(std::string(R"({"items":[{"metadata":{"name":"c","namespace":"n"},"status":{"conditions":)") +
                                              c.conditions + "}}]}");
        const auto cr = parseCR(list.items->front());
        ASSERT_TRUE(cr);
        EXPECT_EQ(cr->ready, c.ready) << c.conditions;
    }
    const auto nameless = decodedList<CertCRList>(R"({"items":[{"metadata":{"name":"c"}}]})");
    EXPECT_FALSE(parseCR(nameless.items->front()));
}

TEST(CertSourceReaders, WebhookBundlesTakeTheFirstServiceAndEveryCA)
{
    const auto ca = TestCertificate::make({.commonName = "CA", .isAuthority = true});
    const auto list = decodedList<WebhookConfigList>(R"({"items":[{"metadata":{"name":"hooks",
        "annotations":{"cert-manager.io/inject-ca-from":"ns/cert"}},"webhooks":[
        {"name":"by-url","clientConfig":{"url":"https://example.test","caBundle":")" + base64Text(ca.certPem()) + R"("}},
        {"name":"by-service","clientConfig":{"caBundle":")" + base64Text(ca.certPem()) + R"(","service":{"namespace":"ns","name":"svc"}}},
        {"clientConfig":{"service":{"namespace":"other","name":"later","port":8443}}}]}]})");
    const auto bundle = parseWebhookBundle(list.items->front(), "mutating");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->kind, CertRecord::Kind::webhookBundle);
    EXPECT_THAT(bundle->webhookNames, ElementsAre("by-url", "by-service"));
    EXPECT_EQ(bundle->cas.size(), 1u);
    EXPECT_EQ(bundle->service, (CertRecord::ProbeTarget{"ns", "svc", 443, std::nullopt, "svc.ns.svc"}));
    EXPECT_EQ(bundle->injectAnnotation, "ns/cert");

    const auto empty = decodedList<WebhookConfigList>(R"({"items":[{"metadata":{"name":"x"},"webhooks":[{"name":"a"}]}]})");
    EXPECT_FALSE(parseWebhookBundle(empty.items->front(), "validating"));
}

TEST(CertSourceReaders, APIServicesNeedAServiceAndCRDsAWebhookStrategy)
{
    const auto services = decodedList<APIServiceList>(R"({"items":[
        {"metadata":{"name":"v1.apps"},"spec":{"group":"apps","version":"v1"}},
        {"metadata":{"name":"v1beta1.metrics.k8s.io"},"spec":{"service":{"namespace":"kube-system","name":"metrics-server"},
         "insecureSkipTLSVerify":true}}]})");
    EXPECT_FALSE(parseAPIServiceBundle((*services.items)[0]));
    const auto metrics = parseAPIServiceBundle((*services.items)[1]);
    ASSERT_TRUE(metrics);
    EXPECT_TRUE(metrics->insecure);
    EXPECT_EQ(metrics->service->sni, "metrics-server.kube-system.svc");

    const auto crds = decodedList<CRDList>(R"({"items":[
        {"metadata":{"name":"a.example.com"},"spec":{"conversion":{"strategy":"None"}}},
        {"metadata":{"name":"b.example.com"},"spec":{"conversion":{"strategy":"Webhook","webhook":{"clientConfig":{}}}}}]})");
    EXPECT_FALSE(parseCRDBundle((*crds.items)[0]));
    const auto converted = parseCRDBundle((*crds.items)[1]);
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->cas.empty());
    EXPECT_FALSE(converted->service);
}

TEST(CertSourceReaders, PodMountsThroughSecretProjectedAndSubPathVolumes)
{
    const auto list = decodedList<CertPodList>(R"({"items":[
        {"metadata":{"name":"web","namespace":"shop","labels":{"app":"web"},
                     "annotations":{"secret.reloader.stakater.com/reload":"x"}},
         "spec":{"volumes":[{"name":"direct","secret":{"secretName":"web-tls"}},
                            {"name":"bundle","projected":{"sources":[{"configMap":{"name":"c"}},{"secret":{"name":"ca-tls"}},
                                                                      {"secret":{"name":"web-tls"}}]}},
                            {"name":"unused","secret":{"secretName":"never"}}],
                 "containers":[{"volumeMounts":[{"name":"direct"},{"name":"bundle","subPath":""}]}],
                 "initContainers":[{"volumeMounts":[{"name":"other"}]}]},
         "status":{"startTime":"2026-12-10T08:00:00Z"}},
        {"metadata":{"name":"idle","namespace":"shop","annotations":{"note":"reloader.stakater.com"}},
         "spec":{"volumes":[{"name":"v","secret":{"secretName":"web-tls"}}],"containers":[{"volumeMounts":[]}]}}]})");
    const auto web = parsePodMount((*list.items)[0]);
    ASSERT_TRUE(web);
    EXPECT_THAT(web->secretNames, ElementsAre("ca-tls", "web-tls"));
    EXPECT_THAT(web->subPathSecrets, ElementsAre("ca-tls", "web-tls"));
    EXPECT_TRUE(web->hasReloaderAnnotation);
    EXPECT_TRUE(web->startTime);
    EXPECT_FALSE(parsePodMount((*list.items)[1]));
}

TEST(CertSourceReaders, ServicesKeepTheirTCPPorts)
{
    const auto list = decodedList<CertServiceList>(R"({"items":[
        {"metadata":{"name":"dns","namespace":"kube-system"},"spec":{"selector":{"k8s-app":"dns"},
         "ports":[{"name":"dns","port":53,"protocol":"UDP"},{"name":"dns-tcp","port":53,"protocol":"TCP"},
                  {"name":"metrics","port":9153},{"name":"none"}]}},
        {"metadata":{"name":"bare","namespace":"default"}}]})");
    const auto dns = parseService((*list.items)[0]);
    ASSERT_TRUE(dns);
    ASSERT_EQ(dns->ports.size(), 2u);
    EXPECT_EQ(dns->ports[0].name, "dns-tcp");
    EXPECT_EQ(dns->ports[1].port, 9153);
    const auto bare = parseService((*list.items)[1]);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->selector.empty() && bare->ports.empty());
}

} // namespace
} // namespace dorvane::certificates
