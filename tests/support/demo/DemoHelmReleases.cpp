#include "tests/support/demo/DemoHelmReleases.h"

#include "tests/support/HelmReleaseSecret.h"

#include <boost/json/parse.hpp>

#include <chrono>
#include <cstdio>

namespace kubetest {
namespace demohelm {
namespace {

using namespace std::chrono;
constexpr seconds day{86400};

// RFC 3339 with nanoseconds, as Go writes a release's times.
std::string helmTime(DemoBuilder& builder, seconds age) {
    std::string text = builder.ago(age);
    char fraction[12];
    std::snprintf(fraction, sizeof fraction, ".%09llu", static_cast<unsigned long long>(builder.below(1000000000)));
    return text.substr(0, text.size() - 1) + fraction + "Z";
}

std::string webManifest(const std::string& image) {
    return "---\n# Source: web/templates/configmap.yaml\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web-pages\n"
           "  labels:\n    app.kubernetes.io/name: web\ndata:\n  index.html: <h1>Shop</h1>\n"
           "---\n# Source: web/templates/service.yaml\napiVersion: v1\nkind: Service\nmetadata:\n  name: web\n"
           "spec:\n  type: ClusterIP\n  ports:\n  - port: 80\n    targetPort: 8080\n  selector:\n    app: web\n"
           "---\n# Source: web/templates/deployment.yaml\napiVersion: apps/v1\nkind: Deployment\nmetadata:\n"
           "  name: web\nspec:\n  replicas: 3\n  selector:\n    matchLabels:\n      app: web\n  template:\n"
           "    metadata:\n      labels:\n        app: web\n    spec:\n      containers:\n      - name: web\n"
           "        image: " + image + "\n";
}

void revision(const Seeder& seed, DemoBuilder& builder, HelmReleaseSpec spec, seconds created, seconds firstDeployed) {
    spec.firstDeployed = helmTime(builder, firstDeployed);
    spec.lastDeployed = helmTime(builder, created);
    seed(helmReleaseSecret(helmReleaseRecord(spec), builder.ago(created)));
}

void web(const Seeder& seed, DemoBuilder& builder) {
    const seconds installed = day * 9;
    for (int v = 1; v <= 12; ++v) {
        HelmReleaseSpec spec;
        spec.name = "web";
        spec.namespaceName = "shop";
        spec.version = v;
        spec.status = v == 12 ? "deployed" : "superseded";
        spec.description = v == 1 ? "Install complete" : "Upgrade complete";
        spec.chartName = "web";
        spec.chartVersion = "1.4." + std::to_string(v / 2);
        spec.appVersion = v < 8 ? "1.25" : "1.27";
        spec.chartDescription = "The shop's web front";
        spec.home = "https://charts.example.com/web";
        spec.sources = boost::json::array{"https://git.example.com/shop/web", "https://git.example.com/charts/web"};
        spec.notes = "The shop is served at https://shop.example.com/.\nRun `kubectl -n shop get pods -l app=web` to watch it.";
        spec.chartValues = boost::json::parse(R"({"replicaCount":1,"image":{"repository":"nginx","tag":""},
            "service":{"type":"ClusterIP","port":80},"resources":{}})");
        spec.config = boost::json::parse(R"({"replicaCount":3,"image":{"tag":")" + std::string(v < 8 ? "1.25" : "1.27") +
                                         R"("},"ingress":{"enabled":true,"host":"shop.example.com"}})");
        spec.manifest = webManifest(v < 8 ? "nginx:1.25" : "nginx:1.27");
        revision(seed, builder, spec, installed - day * (v - 1) / 2, installed);
    }
}

void api(const Seeder& seed, DemoBuilder& builder) {
    for (int v = 1; v <= 2; ++v) {
        HelmReleaseSpec spec;
        spec.name = "api";
        spec.namespaceName = "shop";
        spec.version = v;
        spec.status = v == 1 ? "superseded" : "failed";
        spec.description = v == 1 ? "Install complete"
                                  : "Upgrade \"api\" failed: context deadline exceeded";
        spec.chartName = "shop-api";
        spec.chartVersion = v == 1 ? "2.3.0" : "2.4.0";
        spec.appVersion = v == 1 ? "2.3.0" : "2.4.0";
        spec.chartDescription = "The shop's order API";
        spec.chartValues = boost::json::parse(R"({"replicaCount":2,"database":{"host":"","port":5432}})");
        spec.config = boost::json::parse(R"({"database":{"host":"orders-db.shop.svc"}})");
        spec.manifest = "---\n# Source: shop-api/templates/deployment.yaml\napiVersion: apps/v1\nkind: Deployment\n"
                        "metadata:\n  name: api\nspec:\n  replicas: 2\n";
        revision(seed, builder, spec, day * (v == 1 ? 9 : 1), day * 9);
    }
}

void cache(const Seeder& seed, DemoBuilder& builder) {
    HelmReleaseSpec spec;
    spec.name = "cache";
    spec.namespaceName = "shop";
    spec.chartName = "redis";
    spec.chartVersion = "19.6.4";
    spec.appVersion = "7.2.5";
    spec.chartDescription = "Redis, an in-memory data store";
    spec.chartValues = boost::json::parse(R"({"architecture":"standalone","auth":{"enabled":true}})");
    spec.manifest = "---\n# Source: redis/templates/service.yaml\napiVersion: v1\nkind: Service\nmetadata:\n"
                    "  name: cache-redis\nspec:\n  ports:\n  - port: 6379\n";
    revision(seed, builder, spec, day * 8, day * 8);
}

void grafana(const Seeder& seed, DemoBuilder& builder) {
    const char* statuses[] = {"superseded", "deployed", "pending-upgrade"};
    const seconds ages[] = {day * 12, day * 5, seconds(600)};
    for (int v = 1; v <= 3; ++v) {
        HelmReleaseSpec spec;
        spec.name = "grafana";
        spec.namespaceName = "monitoring";
        spec.version = v;
        spec.status = statuses[v - 1];
        spec.description = v == 1 ? "Install complete" : v == 2 ? "Upgrade complete" : "Preparing upgrade";
        spec.chartName = "grafana";
        spec.chartVersion = "8." + std::to_string(v + 3) + ".0";
        spec.appVersion = "11." + std::to_string(v) + ".0";
        spec.chartDescription = "The leading tool for querying and visualizing time series and metrics.";
        spec.home = "https://grafana.com";
        spec.chartValues = boost::json::parse(R"({"adminUser":"admin","persistence":{"enabled":false}})");
        spec.config = boost::json::parse(R"({"persistence":{"enabled":true,"size":"10Gi"}})");
        spec.manifest = "---\n# Source: grafana/templates/deployment.yaml\napiVersion: apps/v1\nkind: Deployment\n"
                        "metadata:\n  name: grafana\n";
        revision(seed, builder, spec, ages[v - 1], day * 12);
    }
}

void nodeExporter(const Seeder& seed, DemoBuilder& builder) {
    for (int v = 1; v <= 2; ++v) {
        HelmReleaseSpec spec;
        spec.name = "node-exporter";
        spec.namespaceName = "monitoring";
        spec.version = v;
        spec.status = v == 1 ? "superseded" : "uninstalled";
        spec.description = v == 1 ? "Install complete" : "Uninstallation complete";
        spec.chartName = "prometheus-node-exporter";
        spec.chartVersion = "4.39.0";
        spec.appVersion = "1.8.2";
        if (v == 2) spec.deleted = helmTime(builder, day * 2);
        spec.manifest = "";
        revision(seed, builder, spec, day * (v == 1 ? 11 : 6), day * 11);
    }
}

}  // namespace
}  // namespace demohelm

void seedDemoHelmReleases(const Seeder& seed, DemoBuilder& builder) {
    using namespace demohelm;
    web(seed, builder);
    api(seed, builder);
    cache(seed, builder);
    grafana(seed, builder);
    nodeExporter(seed, builder);
}

}  // namespace kubetest
