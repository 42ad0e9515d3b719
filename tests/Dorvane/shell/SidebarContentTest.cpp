#include "Dorvane/shell/SidebarContent.h"

#include <gtest/gtest.h>

namespace {

using namespace dorvane::shell;
using dorvane::client::ResourceKind;
using dorvane::client::ResourceNavigator;

ResourceKind kind(std::string group, std::string resource, std::string name, bool namespaced = true)
{
    ResourceKind k;
    k.group = std::move(group);
    k.version = "v1";
    k.resource = std::move(resource);
    k.kind = std::move(name);
    k.namespaced = namespaced;
    return k;
}

std::vector<ResourceKind> catalog()
{
    return {kind("", "pods", "Pod"), kind("apps", "deployments", "Deployment"), kind("", "services", "Service"),
            kind("", "nodes", "Node", false), kind("example.com", "widgets", "Widget"),
            kind("cluster.x-k8s.io", "clusters", "Cluster"), kind("", "podtemplates", "PodTemplate")};
}

SidebarInputs inputs(const ResourceNavigator& navigator)
{
    SidebarInputs in;
    in.navigator = &navigator;
    return in;
}

const SidebarSection* section(const std::vector<SidebarSection>& sections, const std::string& title)
{
    for (const auto& s : sections)
        if (s.title == title)
            return &s;
    return nullptr;
}

TEST(SidebarContent, BeforeDiscoveryOnlyTheErrorIsListed)
{
    SidebarInputs in;
    EXPECT_TRUE(sidebarSections(in).empty());
    in.discoveryError = "the server could not find the requested resource";
    const auto sections = sidebarSections(in);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "Discovery");
    EXPECT_EQ(sections[0].message, *in.discoveryError);
}

TEST(SidebarContent, CustomGroupsCollapseUntilExpandedOrFiltered)
{
    const ResourceNavigator navigator(catalog());
    auto in = inputs(navigator);
    // The example.com group holds only Widget; other groups are collapsible alike.
    const std::string title = "example.com";

    auto sections = sidebarSections(in);
    const auto* group = section(sections, title);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->expansionKey, "cr:" + title);
    EXPECT_FALSE(group->expanded);

    in.kindFilter = "wid";
    sections = sidebarSections(in);
    group = section(sections, title);
    EXPECT_TRUE(group->expanded) << "a filter opens every group";
    ASSERT_EQ(group->kinds.size(), 1u);
    EXPECT_EQ(group->kinds[0].kind, "Widget");

    in.kindFilter.clear();
    in.expandedGroups.insert("cr:" + title);
    EXPECT_TRUE(section(sidebarSections(in), title)->expanded);
}

TEST(SidebarContent, TheFilterRemovesRowsButKeepsSections)
{
    const ResourceNavigator navigator(catalog());
    auto in = inputs(navigator);
    in.favorites = {kind("", "pods", "Pod")};
    struct Case {
        std::string filter;
        std::vector<std::string> kept; // kinds left anywhere outside Favorites
    };
    for (const auto& c : std::vector<Case>{{"deploy", {"Deployment"}}, {"svc", {"Service"}}, {"zzz", {}}}) {
        in.kindFilter = c.filter;
        std::vector<std::string> kept;
        const auto sections = sidebarSections(in);
        for (const auto& s : sections) {
            if (s.role == SidebarSection::Role::favorites)
                continue;
            for (const auto& k : s.kinds)
                kept.push_back(k.kind);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << c.filter;
        EXPECT_NE(section(sections, "Favorites"), nullptr) << c.filter;
    }
    in.kindFilter = "   ";
    std::size_t rows = 0;
    for (const auto& s : sidebarSections(in))
        rows += s.role == SidebarSection::Role::favorites ? 0 : s.kinds.size();
    EXPECT_EQ(rows, catalog().size()) << "spaces alone keep every kind";
}

TEST(SidebarContent, TopologyIsObservedOnlyUnderTheClusterKind)
{
    const ResourceNavigator navigator(catalog());
    auto in = inputs(navigator);
    in.offeredModes = {WindowMode::firehose, WindowMode::topology};
    EXPECT_EQ(sidebarSections(in).front().modes, std::vector<WindowMode>{WindowMode::firehose});
    in.selectedKind = kind("cluster.x-k8s.io", "clusters", "Cluster");
    EXPECT_EQ(sidebarSections(in).front().modes,
              (std::vector<WindowMode>{WindowMode::firehose, WindowMode::topology}));
    in.offeredModes.clear();
    EXPECT_NE(sidebarSections(in).front().title, "Observe") << "no built mode, no Observe section";
}

TEST(SidebarContent, DraggedFavouritesLandAmongTheDisplayedOnes)
{
    const std::vector<std::string> ids{"a", "hidden", "b", "c", "d"};
    struct Case {
        const char* name;
        std::vector<std::string> displayed;
        std::set<std::size_t> sources;
        std::size_t destination;
        FavoriteMove move;
    };
    const std::vector<Case> cases{
        {"last to first", {"a", "b", "c", "d"}, {3}, 0, {{4}, 0}},
        {"first before c", {"a", "b", "c", "d"}, {0}, 2, {{0}, 3}},
        {"to the end, after the last shown", {"a", "b", "c"}, {0}, 3, {{0}, 4}},
        {"two at once", {"a", "b", "c", "d"}, {1, 2}, 0, {{2, 3}, 0}},
        {"nothing valid", {"a"}, {5}, 0, {{}, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(favoriteMove(ids, c.displayed, c.sources, c.destination), c.move) << c.name;
}

} // namespace
