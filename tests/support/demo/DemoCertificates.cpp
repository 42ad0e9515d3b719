#include "tests/support/demo/DemoCertificates.h"

#include "Platform/kube/Base64.h"
#include "tests/Platform/x509/TestCertificates.h"
#include "tests/support/Json.h"

#include <boost/json.hpp>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::parse;
using dorvane::x509::testing::CertificateSpec;
using dorvane::x509::testing::TestCertificate;
using std::chrono::hours;
using std::chrono::seconds;

constexpr auto estateDay = hours(24);

std::string estateBase64(const std::string& bytes) { return dorvane::kube::encodeBase64(bytes); }

object estateObject(const char* apiVersion, const char* kind, object metadata) {
    object o;
    o["apiVersion"] = apiVersion;
    o["kind"] = kind;
    o["metadata"] = std::move(metadata);
    return o;
}

class Estate {
public:
    Estate(const Seeder& seed, DemoBuilder& builder) : seed_(seed), builder_(builder) {}

    std::vector<DemoPortBackend> seedAll();

private:
    // A certificate valid from `issued` ago until `left` from now; `serial` 0 takes one at random.
    TestCertificate issue(std::string commonName, std::vector<std::string> dnsNames, seconds issued, seconds left,
                          const TestCertificate* issuer, bool authority = false, long serial = 0) {
        CertificateSpec spec;
        spec.commonName = std::move(commonName);
        spec.dnsNames = std::move(dnsNames);
        spec.reference = builder_.now();
        spec.notBeforeOffset = -issued;
        spec.notAfterOffset = left;
        spec.isAuthority = authority;
        // The served-only certificates take fixed serials: a draw would move every later random value.
        spec.serial = serial ? serial : long(builder_.below(1u << 30)) + 1;
        return TestCertificate::make(spec, issuer);
    }

    void tlsSecret(const std::string& ns, const std::string& name, const std::string& crt, const std::string& key,
                   seconds age) {
        object secret = estateObject("v1", "Secret", builder_.meta(ns, name, age));
        secret["type"] = "kubernetes.io/tls";
        secret["data"] = object{{"tls.crt", estateBase64(crt)}, {"tls.key", estateBase64(key)}};
        seed_(std::move(secret));
    }

    void certificate(const std::string& ns, const std::string& name, const std::string& secretName,
                     const std::vector<std::string>& dnsNames, const std::string& issuer, object status, seconds age) {
        object cr = estateObject("cert-manager.io/v1", "Certificate", builder_.meta(ns, name, age));
        array names;
        for (const auto& dns : dnsNames) names.emplace_back(dns);
        cr["spec"] = object{{"secretName", secretName},
                            {"dnsNames", std::move(names)},
                            {"issuerRef", object{{"name", issuer}, {"kind", "ClusterIssuer"}, {"group", "cert-manager.io"}}}};
        cr["status"] = std::move(status);
        seed_(std::move(cr));
    }

    object readyStatus(const TestCertificate& leaf, seconds issued, seconds left, bool ready, const std::string& message,
                       int revision) {
        object condition{{"type", "Ready"},
                         {"status", ready ? "True" : "False"},
                         {"reason", ready ? "Ready" : "DoesNotExist"},
                         {"message", message},
                         {"lastTransitionTime", builder_.ago(std::chrono::duration_cast<seconds>(issued))}};
        object status{{"conditions", array{condition}}, {"revision", revision}};
        if (ready) {
            (void)leaf;
            status["notBefore"] = builder_.ago(issued);
            status["notAfter"] = json::timestamp(builder_.now() + left);
            status["renewalTime"] = json::timestamp(builder_.now() + left - left / 3);
        }
        return status;
    }

    // A pod of `app` that mounts `secret` in one of three ways, started `age` ago.
    void consumerPod(const std::string& ns, const std::string& name, const std::string& app, const std::string& secret,
                     const std::string& how, seconds age, bool reloader = false) {
        PodShape shape;
        shape.namespaceName = ns;
        shape.name = name;
        shape.node = "worker-1";
        shape.app = app;
        object pod = makePod(shape);
        auto& meta = pod["metadata"].as_object();
        meta["creationTimestamp"] = builder_.ago(age);
        meta["uid"] = builder_.uid();
        if (reloader) meta["annotations"] = object{{"secret.reloader.stakater.com/reload", secret}};
        auto& spec = pod["spec"].as_object();
        object volume{{"name", "tls"}};
        if (how == "projected")
            volume["projected"] = object{{"sources", array{object{{"secret", object{{"name", secret}}}}}}};
        else
            volume["secret"] = object{{"secretName", secret}};
        spec["volumes"] = array{volume};
        object mount{{"name", "tls"}, {"mountPath", how == "subPath" ? "/etc/tls/tls.crt" : "/etc/tls"}, {"readOnly", true}};
        if (how == "subPath") mount["subPath"] = "tls.crt";
        spec["containers"].as_array()[0].as_object()["volumeMounts"] = array{mount};
        pod["status"].as_object()["startTime"] = builder_.ago(age);
        seed_(std::move(pod));
    }

    void service(const std::string& ns, const std::string& name, const std::string& app, const std::string& portName,
                 int port, int targetPort, const std::string& clusterIp) {
        object svc = estateObject("v1", "Service", builder_.meta(ns, name, estateDay * 8, object{{"app", app}}));
        svc["spec"] = object{{"type", "ClusterIP"},
                             {"clusterIP", clusterIp},
                             {"clusterIPs", array{clusterIp}},
                             {"selector", object{{"app", app}}},
                             {"ports", array{object{{"name", portName},
                                                    {"port", port},
                                                    {"targetPort", targetPort},
                                                    {"protocol", "TCP"}}}}};
        seed_(std::move(svc));
    }

    object webhookConfiguration(const char* kind, const std::string& name, const std::vector<std::string>& webhooks,
                                const std::string& caPem, const std::string& ns, const std::string& serviceName,
                                const std::string& inject) {
        object meta = builder_.meta("", name, estateDay * 10);
        if (!inject.empty()) meta["annotations"] = object{{"cert-manager.io/inject-ca-from", inject}};
        object configuration = estateObject("admissionregistration.k8s.io/v1", kind, std::move(meta));
        array list;
        for (const auto& webhook : webhooks)
            list.push_back(object{{"name", webhook},
                                  {"clientConfig", object{{"caBundle", estateBase64(caPem)},
                                                          {"service", object{{"namespace", ns},
                                                                             {"name", serviceName},
                                                                             {"path", "/validate"},
                                                                             {"port", 443}}}}},
                                  {"admissionReviewVersions", array{"v1"}},
                                  {"sideEffects", "None"},
                                  {"failurePolicy", "Fail"},
                                  {"matchPolicy", "Equivalent"},
                                  {"timeoutSeconds", 10}});
        configuration["webhooks"] = std::move(list);
        return configuration;
    }

    const Seeder& seed_;
    DemoBuilder& builder_;
};

std::vector<DemoPortBackend> Estate::seedAll() {
    const auto root = issue("Demo Root CA", {}, estateDay * 400, estateDay * 3250, nullptr, true);
    const auto intermediate = issue("Demo Issuing CA", {}, estateDay * 300, estateDay * 1500, &root, true);
    const auto webhookCA = issue("cert-manager-webhook-ca", {}, estateDay * 200, estateDay * 165, nullptr, true);
    const auto retiredCA = issue("Policy Engine CA (retired)", {}, estateDay * 700, estateDay * 30, nullptr, true);

    // cert-manager: its CRD, its webhook's CA and serving Secret.
    seed_(parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"certificates.cert-manager.io","labels":{"app.kubernetes.io/name":"cert-manager"},
          "annotations":{"cert-manager.io/inject-ca-from-secret":"cert-manager/cert-manager-webhook-ca"}},
        "spec":{"group":"cert-manager.io","scope":"Namespaced",
          "names":{"plural":"certificates","singular":"certificate","kind":"Certificate","listKind":"CertificateList",
                   "shortNames":["cert","certs"],"categories":["cert-manager"]},
          "versions":[{"name":"v1","served":true,"storage":true,
            "schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}},
            "subresources":{"status":{}},
            "additionalPrinterColumns":[
              {"name":"Ready","type":"string","jsonPath":".status.conditions[?(@.type==\"Ready\")].status"},
              {"name":"Secret","type":"string","jsonPath":".spec.secretName"},
              {"name":"Issuer","type":"string","jsonPath":".spec.issuerRef.name","priority":1},
              {"name":"Status","type":"string","jsonPath":".status.conditions[?(@.type==\"Ready\")].message","priority":1},
              {"name":"Age","type":"date","jsonPath":".metadata.creationTimestamp"}]}]}})").as_object());
    object ns = estateObject("v1", "Namespace", builder_.meta("", "cert-manager", estateDay * 10));
    ns["spec"] = object{{"finalizers", array{"kubernetes"}}};
    ns["status"] = object{{"phase", "Active"}};
    seed_(std::move(ns));
    seed_(estateObject("v1", "ServiceAccount", builder_.meta("cert-manager", "default", estateDay * 10)));
    const auto webhookLeaf = issue("cert-manager-webhook",
                                   {"cert-manager-webhook", "cert-manager-webhook.cert-manager",
                                    "cert-manager-webhook.cert-manager.svc"},
                                   estateDay * 10, estateDay * 355, &webhookCA);
    tlsSecret("cert-manager", "cert-manager-webhook-ca", webhookCA.certPem(), webhookCA.keyPem(), estateDay * 10);
    tlsSecret("cert-manager", "cert-manager-webhook-tls", webhookLeaf.certPem(), webhookLeaf.keyPem(), estateDay * 10);
    certificate("cert-manager", "cert-manager-webhook-ca", "cert-manager-webhook-ca", {"cert-manager-webhook-ca"},
                "selfsigned", readyStatus(webhookCA, estateDay * 200, estateDay * 165, true, "Certificate is up to date and has not expired", 1),
                estateDay * 10);
    consumerPod("cert-manager", "cert-manager-webhook-5f4d8b7c9-qz7wx", "webhook", "cert-manager-webhook-tls",
                "secret", estateDay * 9);
    service("cert-manager", "cert-manager-webhook", "webhook", "https", 443, 10250, "10.96.200.12");

    // shop: the storefront's certificate expires in 5 days; its pods mount it directly.
    const auto storefront = issue("storefront.shop.svc",
                                  {"storefront.shop.svc", "storefront.shop.svc.cluster.local", "shop.example.com"},
                                  estateDay * 85, estateDay * 5, &intermediate);
    tlsSecret("shop", "storefront-tls", storefront.certPem() + intermediate.certPem(), storefront.keyPem(), estateDay * 85);
    certificate("shop", "storefront", "storefront-tls",
                {"storefront.shop.svc", "storefront.shop.svc.cluster.local", "shop.example.com"}, "demo-issuing-ca",
                readyStatus(storefront, estateDay * 85, estateDay * 5, true, "Certificate is up to date and has not expired", 3),
                estateDay * 85);
    consumerPod("shop", "storefront-6c8d9f7b4-h2kfp", "storefront", "storefront-tls", "secret", estateDay * 3, true);
    consumerPod("shop", "storefront-6c8d9f7b4-vx9mt", "storefront", "storefront-tls", "secret", estateDay * 3, true);
    service("shop", "storefront", "storefront", "https", 443, 8443, "10.96.41.22");
    // A Certificate that is not Ready: its Secret was never written.
    certificate("shop", "checkout", "checkout-tls", {"checkout.shop.example.com"}, "demo-issuing-ca",
                readyStatus(storefront, estateDay, estateDay, false,
                            "Issuing certificate as Secret does not exist", 1),
                estateDay);

    // payments: renewed two days ago, but its pods started before and read it through subPath
    // and projected mounts, so they still serve the old one.
    const auto paymentsApi = issue("payments-api.payments.svc",
                                   {"payments-api.payments.svc", "payments-api.payments.svc.cluster.local"}, estateDay * 2,
                                   estateDay * 88, &intermediate);
    tlsSecret("payments", "payments-api-tls", paymentsApi.certPem(), paymentsApi.keyPem(), estateDay * 11);
    certificate("payments", "payments-api", "payments-api-tls",
                {"payments-api.payments.svc", "payments-api.payments.svc.cluster.local"}, "demo-issuing-ca",
                readyStatus(paymentsApi, estateDay * 2, estateDay * 88, true, "Certificate is up to date and has not expired", 4),
                estateDay * 11);
    consumerPod("payments", "payments-api-7d5b8c6f9-4nq8r", "payments-api", "payments-api-tls", "subPath", estateDay * 9);
    consumerPod("payments", "payments-api-7d5b8c6f9-wp3zs", "payments-api", "payments-api-tls", "projected", estateDay * 9);
    service("payments", "payments-api", "payments-api", "https", 8443, 8443, "10.96.112.41");

    // monitoring: a chain (leaf and issuing CA) that expires in 20 days, and a certificate that
    // expired three days ago.
    const auto grafana = issue("grafana.monitoring.svc", {"grafana.monitoring.svc", "grafana.example.com"}, estateDay * 70,
                               estateDay * 20, &intermediate);
    tlsSecret("monitoring", "grafana-tls", grafana.certPem() + intermediate.certPem(), grafana.keyPem(), estateDay * 70);
    consumerPod("monitoring", "grafana-tls-proxy-0", "grafana-tls-proxy", "grafana-tls", "projected", estateDay * 12);
    const auto legacy = issue("metrics.monitoring.svc", {"metrics.monitoring.svc"}, estateDay * 368, -estateDay * 3, &root);
    tlsSecret("monitoring", "legacy-metrics-tls", legacy.certPem(), legacy.keyPem(), estateDay * 368);

    // Webhook configurations: cert-manager's own pair (same name, both injected), and a policy
    // engine whose bundle still holds a retired CA.
    seed_(webhookConfiguration("ValidatingWebhookConfiguration", "cert-manager-webhook", {"webhook.cert-manager.io"},
                               webhookCA.certPem(), "cert-manager", "cert-manager-webhook",
                               "cert-manager/cert-manager-webhook-ca"));
    seed_(webhookConfiguration("MutatingWebhookConfiguration", "cert-manager-webhook", {"webhook.cert-manager.io"},
                               webhookCA.certPem(), "cert-manager", "cert-manager-webhook",
                               "cert-manager/cert-manager-webhook-ca"));
    seed_(webhookConfiguration("MutatingWebhookConfiguration", "policy-engine",
                               {"mutate.policy.example.com", "default.policy.example.com"}, retiredCA.certPem(),
                               "payments", "payments-api", "payments/payments-api"));

    // An aggregated API with a CA bundle, and the metrics API that skips verification.
    object custom = estateObject("apiregistration.k8s.io/v1", "APIService", builder_.meta("", "v1beta1.custom.metrics.k8s.io", estateDay * 12));
    custom["spec"] = object{{"group", "custom.metrics.k8s.io"},
                            {"version", "v1beta1"},
                            {"service", object{{"namespace", "monitoring"}, {"name", "prometheus-adapter"}, {"port", 443}}},
                            {"caBundle", estateBase64(root.certPem())},
                            {"groupPriorityMinimum", 100},
                            {"versionPriority", 100}};
    custom["status"] = object{{"conditions", array{object{{"type", "Available"}, {"status", "True"}, {"reason", "Passed"},
                                                          {"message", "all checks passed"},
                                                          {"lastTransitionTime", builder_.ago(estateDay * 12)}}}}};
    object metrics = estateObject("apiregistration.k8s.io/v1", "APIService", builder_.meta("", "v1beta1.metrics.k8s.io", estateDay * 12));
    metrics["spec"] = object{{"group", "metrics.k8s.io"},
                             {"version", "v1beta1"},
                             {"service", object{{"namespace", "kube-system"}, {"name", "metrics-server"}, {"port", 443}}},
                             {"insecureSkipTLSVerify", true},
                             {"groupPriorityMinimum", 100},
                             {"versionPriority", 100}};
    metrics["status"] = custom["status"];
    seed_(std::move(custom));
    seed_(std::move(metrics));

    // A CRD whose versions are converted by a webhook, its CA injected from the storefront's
    // Certificate (issued by the issuing CA, which the bundle holds).
    object gizmos = parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"gizmos.example.com","annotations":{"cert-manager.io/inject-ca-from":"shop/storefront"}},
        "spec":{"group":"example.com","scope":"Namespaced",
          "names":{"plural":"gizmos","singular":"gizmo","kind":"Gizmo"},
          "versions":[{"name":"v2","served":true,"storage":true,
                       "schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}}},
                      {"name":"v1","served":true,"storage":false,
                       "schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}}}]}})")
                         .as_object();
    gizmos["spec"].as_object()["conversion"] = object{
        {"strategy", "Webhook"},
        {"webhook", object{{"conversionReviewVersions", array{"v1"}},
                           {"clientConfig", object{{"caBundle", estateBase64(intermediate.certPem())},
                                                   {"service", object{{"namespace", "shop"},
                                                                      {"name", "storefront"},
                                                                      {"path", "/convert"},
                                                                      {"port", 443}}}}}}}};
    seed_(std::move(gizmos));

    // What the serving pods present. The storefront serves its current leaf to its own name and a
    // leaf of another CA to anyone else; the payments API still serves the leaf its Secret held
    // before the renewal, which the policy engine's retired CA does not sign either.
    const auto edgeCA = issue("Demo Edge CA", {}, estateDay * 100, estateDay * 900, nullptr, true, 9001);
    const auto edge = issue("edge.shop.example.com", {"edge.shop.example.com"}, estateDay * 30, estateDay * 60, &edgeCA,
                            false, 9002);
    const auto paymentsBefore = issue("payments-api.payments.svc",
                                      {"payments-api.payments.svc", "payments-api.payments.svc.cluster.local"},
                                      estateDay * 88, estateDay * 2, &intermediate, false, 9003);
    std::vector<DemoPortBackend> backends;
    backends.push_back({"cert-manager", "cert-manager-webhook-5f4d8b7c9-qz7wx", 10250,
                        PortBackend::tls(webhookLeaf.certPem(), webhookLeaf.keyPem())});
    for (const char* pod : {"storefront-6c8d9f7b4-h2kfp", "storefront-6c8d9f7b4-vx9mt"})
        backends.push_back({"shop", pod, 8443,
                            PortBackend::tlsBySni(edge.certPem() + edgeCA.certPem(), edge.keyPem(),
                                                  {{"storefront.shop.svc", storefront.certPem() + intermediate.certPem(),
                                                    storefront.keyPem()}})});
    for (const char* pod : {"payments-api-7d5b8c6f9-4nq8r", "payments-api-7d5b8c6f9-wp3zs"})
        backends.push_back({"payments", pod, 8443, PortBackend::tls(paymentsBefore.certPem(), paymentsBefore.keyPem())});
    return backends;
}

}  // namespace

std::vector<DemoPortBackend> seedCertificateEstate(const Seeder& seed, DemoBuilder& builder) {
    return Estate(seed, builder).seedAll();
}

}  // namespace kubetest
