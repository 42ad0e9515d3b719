// The topology's pure rules: which kinds it lists, their levels, how a node is graded, how one list
// item is read and how the records are linked into a sorted forest.
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "Dorvane/detector/TopologyList.h"
#include "Platform/kube/models/DecodingError.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace dorvane::detector {
namespace {

using components::StatusSeverity;
using FetchedKind = ClusterTopologyModel::FetchedKind;

// The resource is the lower-cased kind plus an s, so MachineSet becomes machinesets. The default
// verbs include both list and watch; a test that wants a kind left out for its verbs passes its
// own.
client::ResourceKind kind(std::string group, std::string name, std::vector<std::string> verbs = {"get", "list", "watch"})
{
    std::string resource = name;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (auto& c : resource)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return {std::move(group), "v1", resource + "s", std::move(name), "", true, std::move(verbs), {}, {}};
}

const auto capiCluster = kind("cluster.x-k8s.io", "Cluster");
const auto deployment = kind("cluster.x-k8s.io", "MachineDeployment");
const auto machineSet = kind("cluster.x-k8s.io", "MachineSet");
const auto machine = kind("cluster.x-k8s.io", "Machine");
const auto providerMachine = kind("infrastructure.cluster.x-k8s.io", "KubevirtMachine");
const auto virtualMachine = kind("kubevirt.io", "VirtualMachine");
const auto instance = kind("kubevirt.io", "VirtualMachineInstance");

// An item of a list, with its owner references given as "uid" or "uid!" for the controller.
boost::json::value item(const std::string& uid, const std::string& name, std::vector<std::string> owners = {},
                        const std::string& ns = "fleet")
{
    boost::json::array references;
    for (auto owner : owners) {
        // The marker is stripped before the uid is stored: "b!" becomes uid b with controller
        // true, while "a" becomes uid a with controller false. The order of the owners is kept,
        // since linking depends on it.
        const bool controller = owner.ends_with("!");
        if (controller)
            owner.pop_back();
        references.push_back(boost::json::object{{"uid", owner}, {"controller", controller}});
    }
    return boost::json::object{
        {"metadata", boost::json::object{{"uid", uid}, {"name", name}, {"namespace", ns}, {"ownerReferences", references}}}};
}

FetchedKind fetched(const client::ResourceKind& of, std::vector<boost::json::value> items)
{
    FetchedKind list{of, {}};
    // Items go through the real reader, so owner order and dropped fields match a live list. The
    // result is dereferenced unchecked, which means each item passed in needs a uid and a name.
    for (const auto& entry : items)
        list.items.push_back(*TopologyList::item(entry));
    return list;
}

// The forest as "Kind/name" lines, indented by depth.
std::vector<std::string> outline(const std::vector<TopologyNode>& nodes, int depth = 0)
{
    std::vector<std::string> lines;
    for (const auto& node : nodes) {
        lines.push_back(std::string(std::size_t(depth) * 2, ' ') + node.kind.kind + "/" + node.name);
        if (node.children) {
            // A node without children holds no list at all, never an empty one. This is checked
            // for every node that any test outlines.
            EXPECT_FALSE(node.children->empty()) << node.name;
            for (auto& line : outline(*node.children, depth + 1))
                lines.push_back(std::move(line));
        }
    }
    return lines;
}

// What drops out shows the rules: Pod by its group, MachinePool for lacking watch, the two
// templates, and KubeadmConfig, MachineHealthCheck and the migration as kinds the tree does not
// show. A group that merely begins with cluster.x-k8s.io does not count either. The kinds that
// remain keep their catalog order.
TEST(ClusterTopologyRules, ListsTheClusterApiProviderAndKubeVirtKindsThatCanBeWatched)
{
    const std::vector<client::ResourceKind> catalog{
        kind("", "Pod"),
        capiCluster,
        kind("cluster.x-k8s.io", "MachineHealthCheck"),
        kind("cluster.x-k8s.io", "MachinePool", {"list"}),
        kind("controlplane.cluster.x-k8s.io", "KubeadmControlPlane"),
        kind("controlplane.cluster.x-k8s.io", "KubeadmControlPlaneTemplate"),
        kind("infrastructure.cluster.x-k8s.io", "KubevirtCluster"),
        kind("infrastructure.cluster.x-k8s.io", "KubevirtMachineTemplate"),
        providerMachine,
        kind("bootstrap.cluster.x-k8s.io", "KubeadmConfig"),
        kind("infrastructure.cluster.x-k8s.io", "DockerMachinePool"),
        virtualMachine,
        instance,
        kind("kubevirt.io", "VirtualMachineInstanceMigration"),
        kind("cluster.x-k8s.io.evil.example", "Cluster"),
    };
    std::vector<std::string> names;
    for (const auto& listed : ClusterTopologyModel::topologyKinds(catalog))
        names.push_back(listed.kind);
    EXPECT_EQ(names, (std::vector<std::string>{"Cluster", "KubeadmControlPlane", "KubevirtCluster", "KubevirtMachine",
                                               "DockerMachinePool", "VirtualMachine", "VirtualMachineInstance"}));
}

// Group and kind decide together: KubeadmControlPlane is level 1 in its control plane group but 9
// in the core cluster.x-k8s.io group, while ClusterControlPlane from a foreign group still gets 1.
// Level 9 takes what fits nowhere else and so sorts last.
TEST(ClusterTopologyRules, GivesEachKindItsLevel)
{
    const std::vector<std::pair<client::ResourceKind, int>> cases{
        {capiCluster, 0},
        {kind("controlplane.cluster.x-k8s.io", "KubeadmControlPlane"), 1},
        {kind("infrastructure.cluster.x-k8s.io", "KubevirtCluster"), 2},
        {deployment, 3},
        {machineSet, 4},
        {machine, 5},
        {kind("cluster.x-k8s.io", "MachinePool"), 5},
        {providerMachine, 6},
        {virtualMachine, 7},
        {instance, 8},
        {kind("cluster.x-k8s.io", "MachineHealthCheck"), 9},
        {kind("cluster.x-k8s.io", "KubeadmControlPlane"), 9},
        {kind("example.com", "ClusterControlPlane"), 1},
        {kind("bootstrap.cluster.x-k8s.io", "KubeadmConfig"), 9},
    };
    for (const auto& [of, level] : cases)
        EXPECT_EQ(ClusterTopologyModel::kindRank(of), level) << of.group << " " << of.kind;
}

TEST(ClusterTopologyRules, GradesANodeByDeletionPhaseAndReadiness)
{
    // Sets only the type and status and leaves the other four fields empty, so no grade below can
    // depend on a reason, message or time.
    auto condition = [](std::string type, std::string status) {
        return details::GenericCondition{std::move(type), std::move(status), {}, {}, {}, {}};
    };
    struct Case {
        std::optional<std::string> phase;
        std::vector<details::GenericCondition> conditions;
        bool terminating;
        StatusSeverity expected;
    };
    // The cases fix the precedence. Deletion beats a failed phase, and a failed phase beats Ready
    // being False. A False condition beats a phase in progress, which in turn beats an Unknown
    // condition. A False also outweighs an Unknown beside it. An unfamiliar phase with Ready True
    // is ok, and Synced does not affect the grade.
    const std::vector<Case> cases{
        {"Failed", {}, true, StatusSeverity::terminating},
        {"Running", {condition("Ready", "True")}, false, StatusSeverity::ok},
        {"Fancy", {condition("Ready", "True")}, false, StatusSeverity::ok},
        {"PROVISIONING", {condition("Ready", "False")}, false, StatusSeverity::warning},
        {"ScalingUp", {}, false, StatusSeverity::progressing},
        {std::nullopt, {condition("Ready", "Unknown")}, false, StatusSeverity::unknown},
        {"pending", {condition("Available", "Unknown")}, false, StatusSeverity::progressing},
        {"failed", {condition("Ready", "False")}, false, StatusSeverity::error},
        {"Unknown", {}, false, StatusSeverity::unknown},
        {std::nullopt, {condition("Ready", "Unknown"), condition("Available", "False")}, false, StatusSeverity::warning},
        {std::nullopt, {condition("Synced", "False")}, false, StatusSeverity::ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClusterTopologyModel::severity(c.phase, c.conditions, c.terminating), c.expected)
            << c.phase.value_or("(none)");
}

TEST(ClusterTopologyRules, ReadsAnItemControllerFirstAndDropsWhatIsNotUsable)
{
    const auto read = [](const char* text) { return TopologyList::item(boost::json::parse(text)); };
    // A missing uid, a uid that is a number and missing metadata each give no item, and none of
    // them throws.
    EXPECT_FALSE(read(R"({"metadata":{"name":"a"}})"));
    EXPECT_FALSE(read(R"({"metadata":{"uid":7,"name":"a"}})"));
    EXPECT_FALSE(read(R"({})"));

    // Mixes usable and malformed fields in one item, to show that a bad field costs only itself
    // and not the whole item.
    const auto parsed = read(R"({"metadata":{"uid":"u","name":"m","namespace":3,"deletionTimestamp":"soon",
        "ownerReferences":[{"uid":"first"},"junk",{"uid":"second","controller":"1"},{"controller":true},{"uid":"third","controller":false}]},
        "status":{"phase":"Running","conditions":[{"type":"Ready","status":"True","lastTransitionTime":"2026-01-01T00:00:00Z"},
          {"type":"Synced","status":"False","lastTransitionTime":"2026-02-01T00:00:00Z"},{"status":"True"}]}})");
    ASSERT_TRUE(parsed);
    // The string "1" counts as a controller mark here, so second moves to the front while first
    // and third keep their order. The bare string and the reference without a uid are dropped.
    EXPECT_EQ(parsed->ownerUIDs, (std::vector<std::string>{"second", "first", "third"}));
    // Being present is enough: "soon" is no valid time, yet the item counts as terminating. An
    // explicit null, checked further down, does not.
    EXPECT_TRUE(parsed->terminating);
    EXPECT_FALSE(parsed->namespaceName);
    EXPECT_EQ(parsed->phase, "Running");
    // The third condition has no type and is dropped. Of the two left, Synced changed in February
    // and Ready in January, so Synced comes first although it was listed second.
    ASSERT_EQ(parsed->conditions.size(), 2u);
    EXPECT_EQ(parsed->conditions[0].type, "Synced") << "newest transition first";

    EXPECT_FALSE(read(R"({"metadata":{"uid":"u","name":"m","deletionTimestamp":null}})")->terminating);
    // A document without items is an error for the whole list, whereas a single unusable item is
    // skipped and the rest are kept.
    EXPECT_THROW(TopologyList::fromJSON(boost::json::parse(R"({"kind":"Status"})")), kube::DecodingError);
    EXPECT_EQ(TopologyList::fromJSON(boost::json::parse(R"({"items":[{"metadata":{"uid":"a","name":"a"}},{"metadata":{}}]})")).items.size(), 1u);
}

TEST(ClusterTopologyRules, LinksByOwnerThenByNameAndOrdersByLevelAndNumericName)
{
    // The lists arrive with virtual machines before clusters, so linking cannot rely on parents
    // being read first. Neither virtual machine has an owner, and both are placed by name: w-2
    // goes under the provider machine, the deepest match, and w-10 under its Machine because no
    // provider machine has that name. Cluster edge names an owner that is not listed and stays a
    // root.
    const auto forest = ClusterTopologyModel::buildTree({
        fetched(virtualMachine, {item("vm-10", "w-10"), item("vm-2", "w-2")}),
        fetched(instance, {item("vmi-2", "w-2", {"vm-2!"})}),
        fetched(capiCluster, {item("c", "edge", {"nothing-listed"}), item("c2", "w-2")}),
        fetched(deployment, {item("md", "edge-md-0", {"c"})}),
        fetched(machineSet, {item("ms", "edge-md-0-x", {"md"})}),
        fetched(machine, {item("m-10", "w-10", {"ms"}), item("m-2", "w-2", {"ms"})}),
        fetched(providerMachine, {item("pm-2", "w-2", {"m-2"})}),
    });
    EXPECT_EQ(outline(forest), (std::vector<std::string>{
                                   "Cluster/edge",
                                   "  MachineDeployment/edge-md-0",
                                   "    MachineSet/edge-md-0-x",
                                   "      Machine/w-2",
                                   "        KubevirtMachine/w-2",
                                   "          VirtualMachine/w-2",
                                   "            VirtualMachineInstance/w-2",
                                   "      Machine/w-10",
                                   "        VirtualMachine/w-10",
                                   "Cluster/w-2",
                               }));
}

// A subtree's digest follows what its rows draw and their order, so that a view may skip a subtree
// of the digest it drew; what no row draws leaves it alone.
TEST(ClusterTopologyRules, ASubtreesDigestChangesWithWhatItsRowsDrawAndOnlyWithThat)
{
    // The defaults describe the baseline, and each case below overrides one field, so a digest
    // that differs can be traced to that field.
    struct Estate {
        std::string phase = "Running";
        std::string ready = "True";
        std::string readySince = "2026-01-01T00:00:00Z";
        std::string secondMachine = "w-2";
    };
    const auto forestOf = [](const Estate& estate) {
        auto first = item("m-1", "w-1", {"ms"});
        // Only the first machine gets a status, so the phase and condition cases must leave the
        // second machine's digest alone.
        first.as_object()["status"] = boost::json::object{
            {"phase", estate.phase},
            {"conditions", boost::json::array{boost::json::object{
                               {"type", "Ready"}, {"status", estate.ready}, {"lastTransitionTime", estate.readySince}}}}};
        return ClusterTopologyModel::buildTree({
            fetched(capiCluster, {item("c", "edge")}),
            fetched(machineSet, {item("ms", "edge-x", {"c"})}),
            fetched(machine, {first, item("m-2", estate.secondMachine, {"ms"})}),
        });
    };
    // The digests of the cluster, the set and the two machines.
    const auto digests = [](const std::vector<TopologyNode>& forest) {
        const auto& set = forest.at(0).children->at(0);
        // Keyed by uid and not by position, because the rename case swaps the two machines.
        std::map<std::string, std::size_t> byUID{{"c", forest[0].digest}, {"ms", set.digest}};
        for (const auto& machine : *set.children)
            byUID[machine.id] = machine.digest;
        return byUID;
    };
    const auto before = digests(forestOf({}));
    // Each set names the nodes whose digest must change. A change to m-1 climbs through ms to c
    // but leaves its sibling m-2 alone. When m-2 is renamed to a-0 it sorts ahead of w-1, yet m-1
    // keeps its digest because its own row is the same. The first case changes nothing and shows
    // that equal input gives equal digests.
    const std::vector<std::pair<Estate, std::set<std::string>>> cases{
        {{}, {}},
        {{.phase = "Provisioning"}, {"m-1", "ms", "c"}},
        {{.ready = "False"}, {"m-1", "ms", "c"}}, // graded a warning
        {{.readySince = "2026-02-01T00:00:00Z"}, {}}, // in the detail only
        {{.secondMachine = "a-0"}, {"m-2", "ms", "c"}}, // renamed, and first now
    };
    for (const auto& [estate, changed] : cases) {
        const auto after = digests(forestOf(estate));
        std::set<std::string> differing;
        for (const auto& [uid, digest] : after)
            if (before.at(uid) != digest)
                differing.insert(uid);
        // Comparing the whole set catches both a digest that should have changed and one that
        // should not have.
        EXPECT_EQ(differing, changed) << estate.phase << " " << estate.ready << " " << estate.readySince << " "
                                      << estate.secondMachine;
    }
}

TEST(ClusterTopologyRules, PlacesUnderTheControllerOrTheFirstListedOwner)
{
    // In order: the controller wins over an owner listed earlier, an owner that is not among the
    // records is passed over, and a controller that is not among them gives way to the owner that
    // is.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"a", "b!"}, "b"},
        {{"gone", "a"}, "a"},
        {{"a", "gone!"}, "a"},
    };
    for (const auto& [owners, parent] : cases) {
        const auto forest = ClusterTopologyModel::buildTree({
            fetched(capiCluster, {item("a", "a"), item("b", "b")}),
            fetched(machine, {item("m", "m", owners)}),
        });
        // Clusters a and b are the only roots in each case, so m must hang below one of them and
        // is never a root itself.
        ASSERT_EQ(forest.size(), 2u);
        const auto& holder = forest[0].id == parent ? forest[0] : forest[1];
        ASSERT_TRUE(holder.children) << parent;
        EXPECT_EQ(holder.children->front().id, "m");
    }
}

// Nodes x and y own each other and self owns itself, so no root leads to any of them and they do
// not appear. The uid dup occurs in two lists; the record from the later list replaces the first
// along with its kind, which is why a Cluster remains and no Machine.
TEST(ClusterTopologyRules, LeavesOutClosedCyclesAndKeepsTheLaterOfTwoRecordsOfOneUid)
{
    const auto forest = ClusterTopologyModel::buildTree({
        fetched(machine, {item("x", "x", {"y"}), item("y", "y", {"x"}), item("self", "self", {"self"}),
                          item("dup", "early")}),
        fetched(capiCluster, {item("dup", "late")}),
    });
    EXPECT_EQ(outline(forest), (std::vector<std::string>{"Cluster/late"}));
    EXPECT_FALSE(forest[0].children);
}

TEST(ClusterTopologyRules, NeverAdoptsAClusterAndFindsNodesAtAnyDepth)
{
    const auto forest = ClusterTopologyModel::buildTree({
        fetched(capiCluster, {item("c", "same"), item("c-child", "same", {"c"})}),
        fetched(kind("controlplane.cluster.x-k8s.io", "KubeadmControlPlane"), {item("kcp", "same")}),
    });
    // The control plane is adopted by name by the Cluster; the owned Cluster hangs by its owner.
    EXPECT_EQ(outline(forest), (std::vector<std::string>{"Cluster/same", "  Cluster/same", "  KubeadmControlPlane/same"}));
    // A kind that was listed but had no items adds nothing, not even an empty root.
    ClusterTopologyModel::FetchedKind none{capiCluster, {}};
    EXPECT_TRUE(ClusterTopologyModel::buildTree({none}).empty());
}

TEST(ClusterTopologyRules, BuildsEachListPathFromCheckedSegments)
{
    // The path is built from group, version and resource and names no namespace, so one request
    // covers the whole cluster.
    EXPECT_EQ(ClusterTopologyModel::listPath(capiCluster), "/apis/cluster.x-k8s.io/v1/clusters");
    auto hostile = capiCluster;
    // Put into the path unchecked, this value would lead out of the group's own prefix to another
    // resource. The call must throw and return no path; which exception it throws is left open.
    hostile.resource = "../../api/v1/secrets";
    EXPECT_ANY_THROW(ClusterTopologyModel::listPath(hostile));
}

} // namespace
} // namespace dorvane::detector
