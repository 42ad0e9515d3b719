/*
 * Checks the texts and menu states a cluster window derives from its kind, namespace scope and
 * mode, and the registry that decides which modes are offered. The title, subtitle and menu
 * functions are called with plain values, so no window or session is needed. A WindowScope bundles
 * the selected kind, the scope, the mode and whether namespace names are known, and both the
 * subtitle and the menu are worked out from it. Picker values translate the scope to text and
 * back.
 */
#include "Dorvane/shell/ClusterWindowTexts.h"

#include <gtest/gtest.h>

namespace {

using namespace dorvane::shell;
using Scope = dorvane::ClusterSession::NamespaceScope;
using dorvane::client::ResourceKind;

// Only the two fields the subtitle and menu cases vary are set; the group and resource keep their
// defaults.
ResourceKind kind(std::string name, bool namespaced)
{
    ResourceKind k;
    k.kind = std::move(name);
    k.namespaced = namespaced;
    return k;
}

TEST(ClusterWindowTexts, TitleNamesTheContextOrTheApplication)
{
    EXPECT_EQ(windowTitle(std::string("prod")), "prod");
    EXPECT_EQ(windowTitle(std::string("")), "");
    EXPECT_EQ(windowTitle(std::nullopt), "Dorvane");
}

TEST(ClusterWindowTexts, SubtitleJoinsKindScopeAndMode)
{
    struct Case {
        const char* name;
        WindowScope scope;
        std::string subtitle;
    };
    // Without a mode, the kind and scope are joined, and a part that does not apply is left out
    // with its separator: a Node ignores the namespace and shows just "Node". Helm replaces the
    // kind and puts the scope first, so a selected Node does not hide "All namespaces". Firehose
    // and detector ignore the scope, so namespace a still reads "Cluster-wide".
    const std::vector<Case> cases{
        {"pod in default", {kind("Pod", true), Scope::named("default"), {}, true}, "Pod \u00b7 default"},
        {"all namespaces", {kind("Deployment", true), Scope::all(), {}, true}, "Deployment \u00b7 All namespaces"},
        {"cluster-scoped", {kind("Node", false), Scope::named("default"), {}, true}, "Node"},
        {"no kind", {std::nullopt, Scope::named("default"), {}, true}, "default"},
        {"no kind all", {std::nullopt, Scope::all(), {}, true}, "All namespaces"},
        {"nothing", {std::nullopt, std::nullopt, {}, false}, ""},
        {"helm all", {kind("Node", false), Scope::all(), WindowMode::helm, true}, "All namespaces \u00b7 Helm Releases"},
        {"helm no scope", {std::nullopt, std::nullopt, WindowMode::helm, true}, "Helm Releases"},
        {"firehose", {kind("Pod", true), Scope::named("a"), WindowMode::firehose, true}, "Cluster-wide \u00b7 Live Events"},
        {"detector", {std::nullopt, Scope::all(), WindowMode::detector, true}, "Cluster-wide \u00b7 Terminating"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowSubtitle(c.scope), c.subtitle) << c.name;
}

TEST(ClusterWindowTexts, NamespaceMenuFollowsKindModeAndKnownNames)
{
    struct Case {
        const char* name;
        WindowScope scope;
        NamespaceMenuState state;
    };
    // The mode is decided before the kind. Firehose, certificates and detector fix the label and
    // disable the menu even for a namespaced kind, while helm keeps it usable over a Node.
    // Otherwise a cluster-scoped kind disables it and the help text says why. Unknown names also
    // disable the menu, but leave its label and help unchanged.
    const std::vector<Case> cases{
        {"named", {kind("Pod", true), Scope::named("default"), {}, true}, {"default", true, "Switch namespace"}},
        {"all", {kind("Pod", true), Scope::all(), {}, true}, {"All namespaces", true, "Switch namespace"}},
        {"no scope", {kind("Pod", true), std::nullopt, {}, true}, {"Namespace", true, "Switch namespace"}},
        {"no names", {kind("Pod", true), Scope::all(), {}, false}, {"All namespaces", false, "Switch namespace"}},
        {"cluster-scoped", {kind("Node", false), Scope::named("default"), {}, true},
         {"Cluster-scoped", false, "Node is cluster-scoped"}},
        {"unnamed cluster-scoped kind", {kind("", false), Scope::all(), {}, true},
         {"Cluster-scoped", false, "This kind is cluster-scoped"}},
        {"helm over a cluster-scoped kind", {kind("Node", false), Scope::named("default"), WindowMode::helm, true},
         {"default", true, "Scope the release list by namespace"}},
        {"helm without names", {kind("Node", false), Scope::all(), WindowMode::helm, false},
         {"All namespaces", false, "Scope the release list by namespace"}},
        {"firehose", {kind("Pod", true), Scope::named("a"), WindowMode::firehose, true},
         {"All namespaces", false, "The event stream covers every namespace"}},
        {"certificates", {kind("Pod", true), Scope::named("a"), WindowMode::certificates, true},
         {"All namespaces", false, "The certificates view scans every namespace"}},
        {"detector", {kind("Pod", true), Scope::named("a"), WindowMode::detector, true},
         {"All namespaces", false, "The terminating detector scans every namespace"}},
        {"topology as without a mode", {kind("Cluster", true), Scope::named("a"), WindowMode::topology, true},
         {"a", true, "Switch namespace"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namespaceMenuState(c.scope), c.state) << c.name;
}

TEST(ClusterWindowTexts, PickerValuesRoundTripAndTheEmptyTextIsIgnored)
{
    // The star cannot collide with a real namespace, since Kubernetes names are limited to
    // lowercase letters, digits and hyphens.
    EXPECT_EQ(namespacePickerValue(Scope::all()), "*");
    EXPECT_EQ(namespacePickerValue(Scope::named("kube-system")), "kube-system");
    EXPECT_EQ(namespacePickerValue(std::nullopt), "");
    EXPECT_EQ(namespaceScopeForPickerValue("*"), Scope::all());
    EXPECT_EQ(namespaceScopeForPickerValue("team-a"), Scope::named("team-a"));
    // An empty picker text yields no scope at all, so a caller can tell it apart from both a
    // namespace and the star.
    EXPECT_EQ(namespaceScopeForPickerValue(""), std::nullopt);
}

TEST(WindowMode, RawValuesAreExactAndModesAreOfferedOnlyWhenInstalledAndConnected)
{
    EXPECT_EQ(windowModeFromRaw("topology"), WindowMode::topology);
    EXPECT_EQ(windowModeFromRaw("Topology"), std::nullopt);
    EXPECT_EQ(windowModeFromRaw(""), std::nullopt);
    // Walking allWindowModes means a mode added there without a matching raw text fails here.
    for (const auto mode : allWindowModes)
        EXPECT_EQ(windowModeFromRaw(rawValue(mode)), mode);

    // A mode must first be installed. After that, a false first argument withholds everything,
    // while a false second one withholds topology and leaves firehose.
    ModeRegistry registry;
    EXPECT_TRUE(registry.availableModes(true, true).empty()) << "nothing installed, nothing offered";
    registry.install(WindowMode::topology);
    registry.install(WindowMode::firehose);
    EXPECT_TRUE(registry.availableModes(false, true).empty());
    EXPECT_EQ(registry.availableModes(true, false), std::vector<WindowMode>{WindowMode::firehose});
    // Topology was installed first but comes second, so the offered order does not depend on the
    // order of installation.
    EXPECT_EQ(registry.availableModes(true, true), (std::vector<WindowMode>{WindowMode::firehose, WindowMode::topology}));

    // The group decides as well as the kind: Cluster counts under the Cluster API group, but the
    // same kind name under example.com does not.
    ResourceKind cluster;
    cluster.group = "cluster.x-k8s.io";
    cluster.kind = "Cluster";
    EXPECT_TRUE(isTopologyKind(cluster));
    cluster.group = "example.com";
    EXPECT_FALSE(isTopologyKind(cluster));
    EXPECT_FALSE(isTopologyKind(std::nullopt));
}

} // namespace
