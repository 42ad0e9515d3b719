#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/client/ResourceNavigator.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

using namespace dorvane::client;

namespace {
ResourceKind kind(std::string group, std::string resource, std::string kindName = "K", bool namespaced = true)
{
    return ResourceKind{std::move(group), "v1", resource, std::move(kindName), resource, namespaced, {"list", "watch"},
                        {}, {}};
}

std::vector<std::string> kindIds(const std::vector<ResourceKind>& kinds)
{
    std::vector<std::string> out;
    for (const auto& k : kinds)
        out.push_back(k.id());
    return out;
}
} // namespace

TEST(ResourceKind, PathsOfCoreAndGroupKinds)
{
    const auto pods = kind("", "pods");
    EXPECT_EQ(pods.id(), "pods");
    EXPECT_EQ(pods.apiVersion(), "v1");
    EXPECT_EQ(pods.groupVersionPath(), "/api/v1");
    EXPECT_EQ(pods.collectionPath(), "/api/v1/pods");
    EXPECT_EQ(pods.collectionPath("default"), "/api/v1/namespaces/default/pods");
    EXPECT_EQ(pods.collectionPath(""), "/api/v1/namespaces//pods");

    const auto deployments = kind("apps", "deployments");
    EXPECT_EQ(deployments.id(), "deployments.apps");
    EXPECT_EQ(deployments.apiVersion(), "apps/v1");
    EXPECT_EQ(deployments.groupVersionPath(), "/apis/apps/v1");
    EXPECT_EQ(deployments.collectionPath("web"), "/apis/apps/v1/namespaces/web/deployments");

    EXPECT_EQ(kind("", "nodes", "Node", false).collectionPath("default"), "/api/v1/nodes");
}

TEST(ResourceKind, OnlyTheCoreGroupsPodsAreCorePods)
{
    const struct {
        std::string group;
        std::string resource;
        bool corePods;
    } cases[] = {
        {"", "pods", true},
        {"metrics.k8s.io", "pods", false}, // the metrics API's pods are another kind
        {"", "nodes", false},
        {"", "pod", false},
        {"", "pods/log", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kind(c.group, c.resource).isCorePods(), c.corePods) << c.group << " " << c.resource;
}

TEST(ResourceKind, EqualityCoversEveryField)
{
    auto a = kind("apps", "deployments");
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.verbs.push_back("delete");
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    EXPECT_NE(a.hash(), b.hash());
}

TEST(ResourceKind, JSONFormRequiresEveryKey)
{
    const auto original = kind("apps", "deployments");
    EXPECT_EQ(ResourceKind::fromJSON(original.toJSON()), original);
    auto withExtra = original.toJSON().as_object();
    withExtra["extra"] = 1;
    EXPECT_EQ(ResourceKind::fromJSON(withExtra), original);
    auto missing = original.toJSON().as_object();
    missing.erase("namespaced");
    EXPECT_THROW(ResourceKind::fromJSON(missing), DecodingError);
    auto wrongType = original.toJSON().as_object();
    wrongType["namespaced"] = "true";
    EXPECT_THROW(ResourceKind::fromJSON(wrongType), DecodingError);
}

TEST(ResourceNavigator, EmptyInputGivesEmptyLists)
{
    ResourceNavigator navigator(std::vector<ResourceKind>{});
    EXPECT_TRUE(navigator.curated().empty());
    EXPECT_TRUE(navigator.customResources().empty());
    EXPECT_TRUE(navigator.system().empty());
}

TEST(ResourceNavigator, PlacesEveryKindOnce)
{
    std::vector<ResourceKind> kinds{
        kind("", "bindings"),           kind("", "configmaps"),
        kind("", "events"),             kind("", "pods"),
        kind("apps", "replicasets"),    kind("apps", "deployments"),
        kind("coordination.k8s.io", "leases"),
        kind("events.k8s.io", "events"), kind("zeta.example.com", "widgets", "Widget"),
        kind("alpha.example.com", "things", "thing"), kind("alpha.example.com", "others", "Other"),
    };
    ResourceNavigator navigator(kinds);
    ASSERT_EQ(navigator.curated().size(), 3u);
    EXPECT_EQ(navigator.curated()[0].title, "Workloads");
    EXPECT_EQ(kindIds(navigator.curated()[0].kinds),
              (std::vector<std::string>{"pods", "deployments.apps", "replicasets.apps"}));
    EXPECT_EQ(navigator.curated()[1].title, "Config");
    EXPECT_EQ(navigator.curated()[2].title, "Cluster");
    EXPECT_EQ(kindIds(navigator.curated()[2].kinds), (std::vector<std::string>{"events"}));

    ASSERT_EQ(navigator.customResources().size(), 2u);
    EXPECT_EQ(navigator.customResources()[0].title, "alpha.example.com");
    EXPECT_EQ(navigator.customResources()[0].kinds[0].kind, "Other"); // upper case sorts first
    EXPECT_EQ(navigator.customResources()[1].title, "zeta.example.com");

    EXPECT_EQ(kindIds(navigator.system()),
              (std::vector<std::string>{"bindings", "events.events.k8s.io", "leases.coordination.k8s.io"}));
}

TEST(ResourceNavigator, CoreOnlyServerFillsTheCoreRowsInOrder)
{
    std::vector<ResourceKind> kinds;
    for (const char* r : {"configmaps", "events", "limitranges", "namespaces", "nodes", "persistentvolumeclaims",
                          "persistentvolumes", "pods", "resourcequotas", "secrets", "serviceaccounts", "services",
                          "podtemplates"})
        kinds.push_back(kind("", r));
    ResourceNavigator navigator(kinds);
    std::vector<std::string> titles;
    for (const auto& s : navigator.curated())
        titles.push_back(s.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Workloads", "Network", "Storage", "Config", "Access", "Cluster"}));
    EXPECT_EQ(kindIds(navigator.curated()[2].kinds), (std::vector<std::string>{"persistentvolumeclaims", "persistentvolumes"}));
    EXPECT_EQ(kindIds(navigator.curated()[3].kinds),
              (std::vector<std::string>{"configmaps", "secrets", "resourcequotas", "limitranges"}));
    EXPECT_EQ(kindIds(navigator.curated()[5].kinds), (std::vector<std::string>{"nodes", "namespaces", "events"}));
    EXPECT_EQ(kindIds(navigator.system()), (std::vector<std::string>{"podtemplates"}));
    EXPECT_TRUE(navigator.customResources().empty());
}
