#include "tests/Dorvane/sections/SectionModelQueries.h"

#include <gtest/gtest.h>

namespace dorvane::test {
namespace {

std::string service(const std::string& spec, const std::string& status = "")
{
    return R"({"metadata":{"name":"web","namespace":"shop","uid":"svc-1"})" + (spec.empty() ? "" : ",\"spec\":" + spec) +
           (status.empty() ? "" : ",\"status\":" + status) + "}";
}

TEST(ServiceSectionsTest, CardsPortsEndpointsAndPods)
{
    const auto model = buildSections(
        "services",
        service(R"({"type":"NodePort","clusterIP":"10.96.0.1","clusterIPs":["10.96.0.1","fd00::1"],"sessionAffinity":"ClientIP",
                    "selector":{"tier":"front","app":"web"},
                    "ports":[{"name":"web","port":80,"targetPort":8080,"nodePort":30080},
                             {"port":443,"targetPort":443,"protocol":"TCP"},
                             {"name":"dns","port":53,"targetPort":"dns","protocol":"UDP"}]})"),
        "2026-12-16T04:00:00Z", "load-3");
    ASSERT_TRUE(model);
    const auto* card = findCard(*model, "Service");
    EXPECT_EQ(keysOf(card), (std::vector<std::string>{"Type", "Cluster IP", "Selector", "Session affinity"}));
    EXPECT_EQ(valueOf(card, "Cluster IP"), "10.96.0.1, fd00::1");
    EXPECT_EQ(valueOf(card, "Selector"), "app=web,tier=front");
    const auto* ports = findCard(*model, "Ports");
    const auto rows = itemsOf<KeyValueItem>(*ports);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value, "80 \u2192 8080/TCP \u00b7 nodePort 30080");
    EXPECT_EQ(rows[1].key, "\u2014");
    EXPECT_EQ(rows[1].value, "443/TCP");
    EXPECT_EQ(rows[2].value, "53 \u2192 dns/UDP");
    EXPECT_EQ(blocksOf<EndpointsBlock>(*model).at(0), (EndpointsBlock{"web", std::string("shop"), true, "load-3"}));
    EXPECT_EQ(blocksOf<RelatedObjectsBlock>(*model).at(0).labelSelector, "app=web,tier=front");
}

TEST(ServiceSectionsTest, BareAndLoadBalancerServices)
{
    const auto bare = buildSections("services", service(""));
    EXPECT_EQ(keysOf(findCard(*bare, "Service")), (std::vector<std::string>{"Type", "Selector"}));
    EXPECT_EQ(valueOf(findCard(*bare, "Service"), "Selector"), "none (endpoints managed externally)");
    EXPECT_EQ(findCard(*bare, "Ports"), nullptr);
    EXPECT_FALSE(blocksOf<EndpointsBlock>(*bare).at(0).hasSelector);
    EXPECT_TRUE(blocksOf<RelatedObjectsBlock>(*bare).empty());

    const auto pending = buildSections("services", service(R"({"type":"LoadBalancer","selector":{},"ports":[]})"));
    EXPECT_EQ(itemsOf<BannerItem>(*findCard(*pending, "Service")).at(0).text, "No load-balancer address assigned yet.");
    EXPECT_FALSE(blocksOf<EndpointsBlock>(*pending).at(0).hasSelector) << "an empty selector is no selector";
    const auto assigned = buildSections(
        "services", service(R"({"type":"LoadBalancer"})", R"({"loadBalancer":{"ingress":[{"hostname":"lb.example.com"},{}]}})"));
    EXPECT_EQ(valueOf(findCard(*assigned, "Service"), "LB address"), "lb.example.com");
    const auto nodePort = buildSections("services", service(R"({"type":"NodePort","sessionAffinity":"None"})"));
    EXPECT_TRUE(itemsOf<BannerItem>(*findCard(*nodePort, "Service")).empty());
    EXPECT_EQ(valueOf(findCard(*nodePort, "Service"), "Session affinity"), std::nullopt);
}

TEST(IngressSectionsTest, AddressBackendsTlsAndRules)
{
    const auto model = buildSections("ingresses.networking.k8s.io", R"({"metadata":{"name":"shop","namespace":"shop"},
        "spec":{"defaultBackend":{"service":{"name":"fallback","port":{"name":"web"}}},
                "tls":[{"hosts":["shop.example.com","www.example.com"],"secretName":"web-tls"},{}],
                "rules":[{"host":"shop.example.com","http":{"paths":[
                    {"path":"/","pathType":"Prefix","backend":{"service":{"name":"web","port":{"number":80}}}},
                    {"pathType":"Prefix","backend":{"resource":{"apiGroup":"k8s.example.com","kind":"Bucket","name":"assets"}}}]}},
                  {}]},
        "status":{"loadBalancer":{"ingress":[{"ip":"192.168.49.240","hostname":"ignored"},{"hostname":"lb.example.com"}]}}})");
    ASSERT_TRUE(model);
    const auto* ingress = findCard(*model, "Ingress");
    EXPECT_EQ(valueOf(ingress, "Class"), "default");
    EXPECT_EQ(valueOf(ingress, "Address"), "192.168.49.240, lb.example.com");
    const auto backend = itemsOf<LinkListItem>(*ingress).at(0).links.at(0);
    EXPECT_EQ(backend.detail, "web");
    EXPECT_EQ(backend.target, (OpenObjectTarget{"services", std::string("shop"), std::nullopt, std::string("fallback")}));
    const auto tls = itemsOf<KeyValueItem>(*findCard(*model, "TLS"));
    EXPECT_EQ(tls.at(0).value, "shop.example.com, www.example.com");
    EXPECT_EQ(tls.at(1).key, "\u2014");
    EXPECT_EQ(tls.at(1).value, "");
    const auto* rules = findCard(*model, "Rules");
    const auto hosts = itemsOf<NoteItem>(*rules);
    EXPECT_EQ(hosts.at(0).text, "shop.example.com");
    EXPECT_EQ(hosts.at(1).text, "*");
    const auto paths = itemsOf<PathItem>(*rules);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].service->detail, ":80");
    EXPECT_EQ(paths[1].path, "/");
    EXPECT_EQ(paths[1].resource, "Bucket/assets");
}

TEST(IngressSectionsTest, NoStatusShowsTheBannerAndNoOtherCards)
{
    const auto model = buildSections("ingresses.networking.k8s.io",
                                     R"({"metadata":{"name":"i","namespace":"ns"},"spec":{"ingressClassName":"","tls":[],"rules":[]}})");
    EXPECT_EQ(valueOf(findCard(*model, "Ingress"), "Class"), "");
    EXPECT_EQ(itemsOf<BannerItem>(*findCard(*model, "Ingress")).size(), 1u);
    EXPECT_EQ(findCard(*model, "TLS"), nullptr);
    EXPECT_EQ(findCard(*model, "Rules"), nullptr);
}

TEST(PersistentVolumeClaimSectionsTest, RowsAndVolumeLink)
{
    const auto bound = buildSections("persistentvolumeclaims", R"({"metadata":{"name":"data-db-0","namespace":"payments"},
        "spec":{"accessModes":["ReadWriteOnce"],"resources":{"requests":{"storage":"10Gi"}},"storageClassName":"",
                "volumeMode":"Block","volumeName":"pvc-123"},
        "status":{"phase":"Pending","accessModes":[],"capacity":{"storage":"10Gi"}}})");
    const auto* claim = findCard(*bound, "Claim");
    EXPECT_EQ(itemsOf<ChipRow>(*claim).at(0).chips.at(0), (SectionChip{"Pending", StatusSeverity::progressing}));
    EXPECT_EQ(valueOf(claim, "Storage class"), "");
    EXPECT_EQ(valueOf(claim, "Requested"), "10Gi");
    EXPECT_EQ(valueOf(claim, "Access modes"), "") << "the status list wins, even empty";
    EXPECT_EQ(valueOf(claim, "Volume mode"), "Block");
    EXPECT_EQ(itemsOf<LinkListItem>(*claim).at(0).links.at(0).target,
              (OpenObjectTarget{"persistentvolumes", std::nullopt, std::nullopt, std::string("pvc-123")}));

    const auto bare = buildSections("persistentvolumeclaims", R"({"metadata":{"name":"c","namespace":"ns"},
        "spec":{"accessModes":["ReadWriteMany"],"volumeMode":"Filesystem","volumeName":""}})");
    const auto* bareClaim = findCard(*bare, "Claim");
    EXPECT_EQ(itemsOf<ChipRow>(*bareClaim).at(0).chips.at(0), (SectionChip{"Unknown", StatusSeverity::unknown}));
    EXPECT_EQ(valueOf(bareClaim, "Storage class"), "default");
    EXPECT_EQ(valueOf(bareClaim, "Access modes"), "ReadWriteMany");
    EXPECT_EQ(valueOf(bareClaim, "Volume mode"), std::nullopt);
    EXPECT_EQ(itemsOf<BannerItem>(*bareClaim).at(0).text, "Not bound to a volume yet.");
}

TEST(PersistentVolumeSectionsTest, SourceClaimAndDefaults)
{
    const auto volume = buildSections("persistentvolumes", R"({"metadata":{"name":"pv-1"},
        "spec":{"capacity":{"storage":"10Gi"},"accessModes":["ReadWriteOnce","ReadOnlyMany"],"persistentVolumeReclaimPolicy":"",
                "csi":{"driver":"ebs.csi.aws.com","volumeHandle":"vol-1"},"nfs":{"server":"nfs","path":"/x"},
                "claimRef":{"name":"data-db-0","uid":"c-1"}},
        "status":{"phase":"Released"}})");
    const auto* card = findCard(*volume, "Volume");
    EXPECT_EQ(itemsOf<ChipRow>(*card).at(0).chips.at(0), (SectionChip{"Released", StatusSeverity::warning}));
    EXPECT_EQ(valueOf(card, "Access modes"), "ReadWriteOnce, ReadOnlyMany");
    EXPECT_EQ(valueOf(card, "Reclaim policy"), "");
    EXPECT_EQ(valueOf(card, "Storage class"), "\u2014");
    EXPECT_EQ(valueOf(card, "Source"), "CSI ebs.csi.aws.com \u00b7 vol-1");
    const auto claim = itemsOf<LinkListItem>(*card).at(0).links.at(0);
    EXPECT_EQ(claim.title, "?/data-db-0");
    EXPECT_EQ(claim.target, (OpenObjectTarget{"persistentvolumeclaims", std::nullopt, std::string("c-1"), std::string("data-db-0")}));

    const auto bare = buildSections("persistentvolumes", R"({"metadata":{"name":"pv-2"},"status":{"phase":"bound"}})");
    const auto* bareCard = findCard(*bare, "Volume");
    EXPECT_EQ(itemsOf<ChipRow>(*bareCard).at(0).chips.at(0), (SectionChip{"bound", StatusSeverity::unknown}));
    EXPECT_EQ(keysOf(bareCard), (std::vector<std::string>{"Access modes", "Reclaim policy", "Storage class"}));
    EXPECT_EQ(valueOf(bareCard, "Reclaim policy"), "Retain");
    const auto hostPath = buildSections("persistentvolumes", R"({"metadata":{"name":"pv-3"},"spec":{"hostPath":{"path":"/data"},"iscsi":{}}})");
    EXPECT_EQ(valueOf(findCard(*hostPath, "Volume"), "Source"), "hostPath /data");
}

} // namespace
} // namespace dorvane::test
