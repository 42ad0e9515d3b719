// What the sweep reads of one metadata-only list item, and how it judges each owner it names.
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/detector/TerminatingList.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace dorvane::detector {
namespace {

using Presence = StuckObject::OwnerPresence;
using Probe = StuckDeleteModel::OwnerProbe;

client::ResourceKind kind(std::string group, std::string resource, std::string name, bool namespaced,
                          std::vector<std::string> verbs = {"get", "list", "watch"})
{
    return {std::move(group), "v1", std::move(resource), std::move(name), "", namespaced, std::move(verbs), {}, {}};
}

TEST(TerminatingList, KeepsOnlyItemsWithAStringUidNameAndAWholeSecondDeletionTimestamp)
{
    struct Case {
        const char* metadata;
        bool kept;
    };
    const Case cases[] = {
        {R"({"uid":"u","name":"n","deletionTimestamp":"2026-01-02T03:04:05Z"})", true},
        {R"({"uid":"","name":"n","deletionTimestamp":"2026-01-02T03:04:05+02:00"})", true},
        {R"({"name":"n","deletionTimestamp":"2026-01-02T03:04:05Z"})", false},
        {R"({"uid":"u","name":7,"deletionTimestamp":"2026-01-02T03:04:05Z"})", false},
        {R"({"uid":"u","name":"n"})", false},
        {R"({"uid":"u","name":"n","deletionTimestamp":1767322245})", false},
        {R"({"uid":"u","name":"n","deletionTimestamp":"2026-01-02T03:04:05.250Z"})", false},
        {R"({"uid":"u","name":"n","deletionTimestamp":"yesterday"})", false},
    };
    for (const auto& c : cases) {
        const auto item = boost::json::parse(std::string(R"({"metadata":)") + c.metadata + "}");
        EXPECT_EQ(TerminatingList::item(item).has_value(), c.kept) << c.metadata;
    }
    EXPECT_TRUE(TerminatingList::fromJSON(boost::json::parse(R"({"items":{}})")).items.empty());
    EXPECT_TRUE(TerminatingList::fromJSON(boost::json::parse(R"({"kind":"List"})")).items.empty());
}

TEST(TerminatingList, ReadsFinalizersAndOwnersDroppingWhatIsNotUsable)
{
    const auto item = TerminatingList::item(boost::json::parse(R"({"metadata":{
        "uid":"u1","name":"web-0","namespace":"shop","resourceVersion":"42","deletionTimestamp":"2026-01-02T03:04:05Z",
        "finalizers":["a",3,"b"],
        "ownerReferences":[{"kind":"ReplicaSet","name":"web","uid":"r1","apiVersion":"apps/v1"},
                           {"kind":"Job"},{"name":"x"},"text",
                           {"kind":"Thing","name":"t","uid":5}]}})"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->namespaceName, "shop");
    EXPECT_EQ(item->resourceVersion, "42");
    EXPECT_EQ(item->finalizers, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(item->owners.size(), 2u);
    EXPECT_EQ(item->owners[0], (RawOwner{"ReplicaSet", "web", "r1", "apps/v1"}));
    EXPECT_EQ(item->owners[1], (RawOwner{"Thing", "t", "", ""}));
}

TEST(StuckDeleteRules, SweepsListableKindsButEventsAndResolvesOwnersByGroupAndKind)
{
    const std::vector<client::ResourceKind> catalog{
        kind("", "events", "Event", true), kind("events.k8s.io", "events", "Event", true),
        kind("", "pods", "Pod", true), kind("", "componentstatuses", "ComponentStatus", false, {"get", "list"}),
        kind("apps", "replicasets", "ReplicaSet", true), kind("extensions", "replicasets", "ReplicaSet", true)};
    const auto swept = StuckDeleteModel::sweptKinds(catalog);
    ASSERT_EQ(swept.size(), 3u);
    EXPECT_EQ(swept[0].id(), "pods");
    EXPECT_EQ(swept[1].id(), "replicasets.apps");

    EXPECT_EQ(StuckDeleteModel::ownerKind(catalog, {"ReplicaSet", "w", "u", "apps/v2"})->id(), "replicasets.apps");
    EXPECT_EQ(StuckDeleteModel::ownerKind(catalog, {"Pod", "w", "u", "v1"})->id(), "pods");
    EXPECT_FALSE(StuckDeleteModel::ownerKind(catalog, {"ReplicaSet", "w", "u", "v1"}));
    EXPECT_FALSE(StuckDeleteModel::ownerKind(catalog, {"Widget", "w", "u", "example.com/v1"}));
    EXPECT_EQ(StuckDeleteModel::probeKey(catalog[4], "shop", "web"), "replicasets.apps|shop|web");
    EXPECT_EQ(StuckDeleteModel::probeKey(kind("", "nodes", "Node", false), "shop", "n1"), "nodes||n1");
}

TEST(StuckDeleteRules, JudgesEachOwnerByTheFirstRuleThatHolds)
{
    const auto replicaSets = kind("apps", "replicasets", "ReplicaSet", true);
    const auto nodes = kind("", "nodes", "Node", false);
    const std::map<std::string, Probe> probes{
        {"replicasets.apps|shop|gone", {Probe::Case::missing, {}}},
        {"replicasets.apps|shop|shaky", {Probe::Case::unknown, {}}},
        {"replicasets.apps|shop|web", {Probe::Case::found, "r1"}},
        {"nodes||n1", {Probe::Case::found, "n-old"}},
    };
    struct Case {
        RawOwner owner;
        std::optional<client::ResourceKind> kind;
        std::optional<std::string> itemNamespace;
        Presence presence;
    };
    const Case cases[] = {
        {{"Widget", "w", "x", "example.com/v1"}, std::nullopt, "shop", Presence::unknown}, // 1: not served
        {{"ReplicaSet", "web", "", "apps/v1"}, replicaSets, "shop", Presence::unknown},    // 2: no uid
        {{"ReplicaSet", "web", "r1", ""}, replicaSets, "shop", Presence::unknown},         // 3: no apiVersion
        {{"ReplicaSet", "web", "r1", "apps/v1"}, replicaSets, std::nullopt, Presence::unknown}, // 4
        {{"ReplicaSet", "never", "r1", "apps/v1"}, replicaSets, "shop", Presence::unknown},     // 5: not probed
        {{"ReplicaSet", "gone", "r9", "apps/v1"}, replicaSets, "shop", Presence::missing},      // 6
        {{"ReplicaSet", "shaky", "r9", "apps/v1"}, replicaSets, "shop", Presence::unknown},     // 7
        {{"ReplicaSet", "web", "r1", "apps/v1"}, replicaSets, "shop", Presence::present},       // 8
        {{"Node", "n1", "n-new", "v1"}, nodes, "shop", Presence::missing},                      // 9: recreated
    };
    for (const auto& c : cases) {
        const auto link = StuckDeleteModel::ownerLink(c.owner, c.kind, c.itemNamespace, probes);
        EXPECT_EQ(link.presence, c.presence) << c.owner.kind << "/" << c.owner.name;
        EXPECT_EQ(link.kindID.has_value(), c.kind.has_value());
    }
    const auto clusterScoped = StuckDeleteModel::ownerLink({"Node", "n1", "n-old", "v1"}, nodes, "shop", probes);
    EXPECT_EQ(clusterScoped.presence, Presence::present);
    EXPECT_FALSE(clusterScoped.namespaceName) << "a cluster-scoped owner is opened without the object's namespace";
    EXPECT_EQ(clusterScoped.identity(), "Node/n1/n-old");
}

} // namespace
} // namespace dorvane::detector
