#include "Dorvane/workspaces/KindPickerRanking.h"
#include "Dorvane/workspaces/PaneEditorModel.h"

#include <gtest/gtest.h>

namespace {

using namespace dorvane::workspaces;
using dorvane::client::ResourceKind;

ResourceKind kind(std::string group, std::string resource, std::string kindName, std::string singular,
                  bool namespaced = true, std::vector<std::string> verbs = {"get", "list", "watch"},
                  std::vector<std::string> shortNames = {})
{
    return ResourceKind{std::move(group), "v1", std::move(resource), std::move(kindName), std::move(singular),
                        namespaced, std::move(verbs), std::move(shortNames), {}};
}

// In ascending kind id order, as a session's catalogue is.
std::vector<ResourceKind> catalog()
{
    return {
        kind("apps", "deployments", "Deployment", "deployment", true, {"list", "watch"}, {"deploy"}),
        kind("", "events", "Event", "event", true, {"list", "watch"}, {"ev"}),
        kind("events.k8s.io", "events", "Event", "event", true, {"list", "watch"}),
        kind("", "nodes", "Node", "node", false, {"list", "watch"}, {"no"}),
        kind("", "persistentvolumeclaims", "PersistentVolumeClaim", "persistentvolumeclaim", true, {"list", "watch"},
             {"pvc"}),
        kind("", "pods", "Pod", "pod", true, {"list", "watch"}, {"po"}),
        kind("", "bindings", "Binding", "binding", true, {"create"}),
        kind("apps", "statefulsets", "StatefulSet", "statefulset", true, {"list", "watch"}, {"sts"}),
        kind("x.io", "lowers", "lowercase", "", true, {"list", "watch"}),
    };
}

std::vector<std::string> ids(const std::vector<ResourceKind>& kinds)
{
    std::vector<std::string> result;
    for (const auto& k : kinds)
        result.push_back(k.id());
    return result;
}

TEST(KindPickerRanking, RanksByKindPluralAndSingularNeverShortNames)
{
    struct Case {
        std::string search;
        std::vector<std::string> ids;
    } cases[] = {
        {" \t", {"deployments.apps", "events", "events.events.k8s.io", "nodes", "persistentvolumeclaims", "pods",
                 "statefulsets.apps", "lowers.x.io"}},
        {"stateful set", {"statefulsets.apps"}},
        {"pods", {"pods"}},
        {"Event", {"events", "events.events.k8s.io"}},
        {"deploy", {"deployments.apps"}},
        {"sts", {"statefulsets.apps", "persistentvolumeclaims"}},
        {"bind", {}},
        {"k8s.io", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(KindPickerRanking::candidates(catalog(), c.search)), c.ids) << "'" << c.search << "'";
    EXPECT_EQ(ids(KindPickerRanking::candidates(catalog(), "pvc")).front(), "persistentvolumeclaims");
}

TEST(KindPickerRanking, ListsAtMostAHundred)
{
    std::vector<ResourceKind> many;
    for (int i = 0; i < 130; ++i)
        many.push_back(kind("g.io", "things" + std::to_string(i), "Thing", "thing"));
    EXPECT_EQ(KindPickerRanking::candidates(many, "").size(), 100u);
    EXPECT_EQ(KindPickerRanking::candidates(many, "thing").size(), 100u);
}

Workspace threePanes()
{
    Workspace workspace;
    workspace.name = "w";
    workspace.context = "ctx";
    workspace.presentation = true;
    for (const char* id : {"pods", "nodes", "gone.example.io"}) {
        WorkspacePane pane;
        pane.kindID = id;
        workspace.panes.push_back(pane);
    }
    return workspace;
}

TEST(PaneEditorModel, AddAppendsAndSelectsAPaneOfTheBestServedKind)
{
    PaneEditorModel editor(threePanes());
    EXPECT_EQ(editor.selection(), editor.draft().panes[0].id);
    editor.addPane({});
    EXPECT_EQ(editor.draft().panes.back().kindID, "pods") << "an empty catalogue";
    EXPECT_EQ(editor.selection(), editor.draft().panes.back().id);
    auto withoutPods = catalog();
    std::erase_if(withoutPods, [](const ResourceKind& k) { return k.resource == "pods" || k.group == "apps"; });
    editor.addPane(withoutPods);
    EXPECT_EQ(editor.draft().panes.back().kindID, "events");
    editor.addPane({kind("", "bindings", "Binding", "binding", true, {"create"})});
    EXPECT_EQ(editor.draft().panes.back().kindID, "pods");
    EXPECT_EQ(editor.paneCountText(), "6 panes");
}

TEST(PaneEditorModel, RemovingSelectsTheNeighbourAndDeletingSelectsTheFirst)
{
    PaneEditorModel editor(threePanes());
    const auto panes = editor.draft().panes;
    editor.select(panes[1].id);
    editor.removeSelectedPane();
    EXPECT_EQ(editor.selection(), panes[2].id) << "the one that followed";
    editor.removeSelectedPane();
    EXPECT_EQ(editor.selection(), panes[0].id) << "the new last one";
    editor.removeSelectedPane();
    EXPECT_FALSE(editor.selection());
    EXPECT_EQ(editor.paneCountText(), "0 panes");
    EXPECT_EQ(editor.noSelectionText(), "Add a pane with the + button to start building this workspace.");

    PaneEditorModel deleting(threePanes());
    deleting.select(deleting.draft().panes[2].id);
    const auto kept = deleting.draft().panes[2].id;
    deleting.deletePanes({0});
    EXPECT_EQ(deleting.selection(), kept) << "a selection not deleted stays";
    deleting.deletePanes({1});
    EXPECT_EQ(deleting.selection(), deleting.draft().panes[0].id) << "the first, not the neighbour";
    EXPECT_EQ(deleting.paneCountText(), "1 pane");
}

TEST(PaneEditorModel, MovesKeepTheSelectionAndOnlyPanesChange)
{
    struct Case {
        std::set<std::size_t> from;
        std::size_t to;
        std::vector<std::string> order;
    } cases[] = {
        {{0}, 3, {"nodes", "gone.example.io", "pods"}},
        {{2}, 0, {"gone.example.io", "pods", "nodes"}},
        {{0, 2}, 2, {"nodes", "pods", "gone.example.io"}},
        {{1}, 1, {"pods", "nodes", "gone.example.io"}},
    };
    for (const auto& c : cases) {
        const auto original = threePanes();
        PaneEditorModel editor(original);
        const auto selected = editor.selection();
        editor.movePanes(c.from, c.to);
        std::vector<std::string> order;
        for (const auto& pane : editor.draft().panes)
            order.push_back(pane.kindID);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(editor.selection(), selected);
        EXPECT_EQ(editor.draft().name, original.name);
        EXPECT_EQ(editor.draft().context, original.context);
        EXPECT_EQ(editor.draft().presentation, original.presentation);
    }
}

TEST(PaneEditorModel, RowTextsNamespaceOptionsAndOptionalText)
{
    const auto kinds = catalog();
    auto pane = threePanes().panes;
    EXPECT_EQ(PaneEditorModel::rowTitle(pane[0], kinds), "Pod");
    EXPECT_EQ(PaneEditorModel::rowScope(pane[0], kinds), "all namespaces");
    EXPECT_EQ(PaneEditorModel::rowScope(pane[1], kinds), "cluster");
    EXPECT_EQ(PaneEditorModel::rowTitle(pane[2], kinds), "gone.example.io");
    pane[2].namespaceName = "ns";
    EXPECT_EQ(PaneEditorModel::rowScope(pane[2], kinds), "ns") << "an unknown kind counts as namespaced";
    pane[0].title = "  ";
    EXPECT_EQ(PaneEditorModel::rowTitle(pane[0], kinds), "  ");

    EXPECT_EQ(PaneEditorModel::namespaceOptions({"kube-system", "Default", "apps", "kube-system"}, "zeta"),
              (std::vector<std::string>{"Default", "apps", "kube-system", "zeta"}));
    EXPECT_EQ(PaneEditorModel::namespaceOptions({"b", "a"}, ""), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(PaneEditorModel::optionalText(""));
    EXPECT_EQ(PaneEditorModel::optionalText(" a "), std::optional<std::string>(" a "));
}

} // namespace
