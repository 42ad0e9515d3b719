// The palette's result list by table: prefix words, the sections with their order and limits, the
// short-name scores, the object section from the stored searches, ids and texts.
#include "Dorvane/palette/CommandPaletteEngine.h"

#include <gtest/gtest.h>

namespace dorvane::palette {
namespace {

client::ResourceKind kind(std::string group, std::string resource, std::string kindName, std::string singular,
                          std::vector<std::string> shortNames, bool namespaced = true,
                          std::vector<std::string> verbs = {"get", "list", "watch"})
{
    client::ResourceKind k;
    k.group = std::move(group);
    k.version = "v1";
    k.resource = std::move(resource);
    k.kind = std::move(kindName);
    k.singular = std::move(singular);
    k.shortNames = std::move(shortNames);
    k.namespaced = namespaced;
    k.verbs = std::move(verbs);
    return k;
}

const client::ResourceKind pods = kind("", "pods", "Pod", "pod", {"po"});
const client::ResourceKind deployments = kind("apps", "deployments", "Deployment", "deployment", {"deploy"});
const client::ResourceKind namespaces = kind("", "namespaces", "Namespace", "namespace", {"ns"}, false);
const client::ResourceKind services = kind("", "services", "Service", "service", {"svc"});
const client::ResourceKind statuses =
    kind("", "componentstatuses", "ComponentStatus", "componentstatus", {"cs"}, false, {"get", "list"});

std::vector<std::string> names(const std::string& prefix, int count)
{
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i)
        list.push_back(prefix + std::to_string(i));
    return list;
}

class CommandPaletteEngineTest : public ::testing::Test {
protected:
    CommandPaletteEngineTest()
    {
        inputs.catalog = {statuses, namespaces, pods, services, deployments};
        inputs.favoriteKinds = {pods, deployments, services, namespaces, pods, deployments, services};
        inputs.namespaceNames = {"default", "kube-public", "kube-system", "shop"};
        inputs.contextNames = {"admin", "prod", "staging"};
        inputs.currentContextName = "admin";
        inputs.namespaceScope = ClusterSession::NamespaceScope::named("shop");
        inputs.selectedKind = pods;
        inputs.forEachListedObject = [this](const PaletteInputs::ObjectVisitor& visit) {
            for (const auto& hit : listed)
                visit(hit.id, hit.name, hit.namespaceName);
        };
        for (int i = 1; i <= 6; ++i)
            inputs.workspaces.push_back({"0E5A0000-0000-4000-8000-00000000000" + std::to_string(i),
                                         i == 1 ? "Overview" : "Demo " + std::to_string(i)});
        inputs.modes = {shell::WindowMode::firehose, shell::WindowMode::certificates, shell::WindowMode::helm,
                        shell::WindowMode::detector};
    }

    std::vector<CommandPaletteEntry> results(const std::string& query) const
    {
        return CommandPaletteEngine(inputs, searches).results(query);
    }

    std::vector<std::string> ids(const std::string& query) const
    {
        std::vector<std::string> list;
        for (const auto& entry : results(query))
            list.push_back(entry.id());
        return list;
    }

    // The section titles in order, each once per run of entries.
    std::vector<std::string> sections(const std::string& query) const
    {
        std::vector<std::string> list;
        for (const auto& entry : results(query))
            if (list.empty() || list.back() != entry.section)
                list.push_back(entry.section);
        return list;
    }

    std::size_t count(const std::string& query, const std::string& section) const
    {
        std::size_t n = 0;
        for (const auto& entry : results(query))
            n += entry.section == section ? 1 : 0;
        return n;
    }

    PaletteInputs inputs;
    ObjectSearchStore searches;
    std::vector<ObjectHit> listed{{"u1", "web-1", "shop"}, {"u2", "db-1", "shop"}};
};

TEST_F(CommandPaletteEngineTest, EmptyQueryListsFavoritesViewsAndWorkspaces)
{
    for (const std::string query : {"", "   ", " \t "}) {
        EXPECT_EQ(sections(query), (std::vector<std::string>{"Favorites", "Views", "Workspaces"})) << query;
        EXPECT_EQ(count(query, "Favorites"), 6u);
        EXPECT_EQ(count(query, "Views"), 4u);
        EXPECT_EQ(count(query, "Workspaces"), 5u);
    }
    const auto list = ids("");
    EXPECT_EQ(list.front(), "kind:pods");
    EXPECT_EQ(list[6], "mode:firehose");
    EXPECT_EQ(list.back(), "ws:0E5A0000-0000-4000-8000-000000000005");
}

struct PrefixCase {
    std::string query;
    std::vector<std::string> ids;
};

TEST_F(CommandPaletteEngineTest, PrefixWordsListOneSectionInAnyCase)
{
    const PrefixCase cases[] = {
        {"ns", {"ns:default", "ns:kube-public", "ns:kube-system", "ns:shop", "ns:*"}},
        {"NS kube", {"ns:kube-public", "ns:kube-system"}},
        {"Namespace all", {"ns:*"}},
        {"ctx", {"ctx:admin", "ctx:prod", "ctx:staging"}},
        {"CONTEXT pro", {"ctx:prod"}},
        {"ws demo 3", {"ws:0E5A0000-0000-4000-8000-000000000003"}},
        {"workspace over", {"ws:0E5A0000-0000-4000-8000-000000000001"}},
        {"Workspaces", names("ws:0E5A0000-0000-4000-8000-00000000000", 6)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(c.query), c.ids) << c.query;
}

TEST_F(CommandPaletteEngineTest, PrefixListsStopAtTwelve)
{
    inputs.namespaceNames = names("ns-", 13);
    const auto list = ids("ns");
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front(), "ns:ns-1");
    EXPECT_EQ(list.back(), "ns:ns-12"); // "All namespaces" comes after the names and is cut
}

TEST_F(CommandPaletteEngineTest, ShortNamesRankKindsAboveFuzzyMatches)
{
    // "po" equals the short name of pods; "dep" begins the short name deploy.
    EXPECT_EQ(ids("po").front(), "kind:pods");
    EXPECT_EQ(ids("dep").front(), "kind:deployments.apps");
    // "se" is the start of services' name (fuzzy, below 500) and of no short name.
    inputs.catalog.push_back(kind("example.com", "sessions", "Session", "session", {"se"}));
    const auto list = ids("se");
    EXPECT_EQ(list[0], "kind:sessions.example.com"); // 2000
    EXPECT_EQ(list[1], "kind:services");
    // Kinds that cannot be watched never show.
    EXPECT_EQ(count("componentstatus", "Kinds"), 0u);
    EXPECT_EQ(CommandPaletteEngine(inputs, searches).resolveKind("componentstatus"), std::nullopt);
}

TEST_F(CommandPaletteEngineTest, KindsAreCutAtEightKeepingCatalogueOrder)
{
    inputs.catalog.clear();
    for (int i = 1; i <= 10; ++i)
        inputs.catalog.push_back(kind("x.io", "things" + std::to_string(i), "Thing", "", {}));
    const auto list = ids("thing");
    ASSERT_EQ(count("thing", "Kinds"), 8u);
    EXPECT_EQ(list.front(), "kind:things1.x.io");
    EXPECT_EQ(list[7], "kind:things8.x.io");
}

TEST_F(CommandPaletteEngineTest, OneWordListsEverySectionThatMatches)
{
    inputs.contextNames = {"edge", "shopfront"};
    inputs.workspaces.push_back({"0E5A0000-0000-4000-8000-00000000000A", "shop floor"});
    listed.push_back({"u3", "shop-api", "shop"});
    EXPECT_EQ(sections("shop"),
              (std::vector<std::string>{"In this view", "Namespaces", "Contexts", "Workspaces"}));
    EXPECT_EQ(sections("e"), (std::vector<std::string>{"Kinds", "In this view", "Views", "Namespaces", "Contexts",
                                                        "Workspaces"}));
    EXPECT_EQ(count("e", "Namespaces"), 4u);
    EXPECT_EQ(count("e", "Workspaces"), 4u);
}

TEST_F(CommandPaletteEngineTest, ObjectQueriesReadTheStoredSearch)
{
    const CommandPaletteEngine engine(inputs, searches);
    EXPECT_EQ(engine.objectQuery("deploy we"), deployments);
    EXPECT_EQ(engine.objectQuery("deploy"), std::nullopt);
    EXPECT_EQ(engine.objectQuery("ns kube"), std::nullopt);
    EXPECT_EQ(engine.objectQuery("zzzz we"), std::nullopt);
    // The plural of namespace is no prefix word: it searches the kind it resolves to.
    EXPECT_EQ(engine.objectQuery("namespaces kube"), namespaces);

    const std::string key = engine.objectSearchKey(deployments);
    EXPECT_EQ(key, "admin|deployments.apps|shop||");
    searches[key] = PaletteSearchResult<ObjectHit>::loading();
    EXPECT_EQ(count("deploy we", "Deployment"), 0u);
    searches[key] = PaletteSearchResult<ObjectHit>::denied("no");
    EXPECT_EQ(count("deploy we", "Deployment"), 0u);

    std::vector<ObjectHit> hits;
    for (int i = 1; i <= 12; ++i)
        hits.push_back({"d" + std::to_string(i), "web-" + std::to_string(i), "shop"});
    hits.push_back({"exact", "we", "shop"});
    hits.push_back({"other", "db", "shop"});
    searches[key] = PaletteSearchResult<ObjectHit>::loaded(hits, false);
    const auto list = results("deploy we");
    ASSERT_EQ(count("deploy we", "Deployment"), 10u);
    EXPECT_EQ(list.front().id(), "obj:deployments.apps:exact"); // exact name first
    EXPECT_EQ(list[1].id(), "obj:deployments.apps:d1");           // then the server's order
    EXPECT_EQ(list[1].result.subtitle(), "Deployment \u00b7 shop");
}

TEST_F(CommandPaletteEngineTest, TheSearchKeyNamesScopeAndSelectors)
{
    struct Case {
        std::optional<ClusterSession::NamespaceScope> scope;
        std::optional<std::string> label;
        const client::ResourceKind& kind;
        std::string key;
    };
    const Case cases[] = {
        {ClusterSession::NamespaceScope::named("shop"), std::nullopt, pods, "admin|pods|shop||"},
        {ClusterSession::NamespaceScope::all(), std::nullopt, pods, "admin|pods|*||"},
        {std::nullopt, std::nullopt, pods, "admin|pods|*||"},
        {ClusterSession::NamespaceScope::named("shop"), std::nullopt, namespaces, "admin|namespaces|-||"},
        {ClusterSession::NamespaceScope::named("shop"), "app=web", pods, "admin|pods|shop|app=web|"},
    };
    for (const auto& c : cases) {
        inputs.namespaceScope = c.scope;
        inputs.labelSelector = c.label;
        EXPECT_EQ(CommandPaletteEngine(inputs, searches).objectSearchKey(c.kind), c.key);
    }
}

TEST_F(CommandPaletteEngineTest, WordsAreSplitAtSpacesOnly)
{
    EXPECT_EQ(CommandPaletteEngine::queryWords("  a  b "), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(CommandPaletteEngine::queryWords("a\tb"), (std::vector<std::string>{"a\tb"}));
    EXPECT_TRUE(CommandPaletteEngine::queryWords("").empty());
}

TEST_F(CommandPaletteEngineTest, ResultsCarryTheirIdsTextsAndSymbols)
{
    struct Case {
        CommandPaletteResult result;
        std::string id, title, subtitle, symbol;
    };
    const Case cases[] = {
        {deployments, "kind:deployments.apps", "Deployment", "deployments, deploy \u00b7 apps", "square.stack.3d.up"},
        {ClusterSession::NamespaceScope::named("shop"), "ns:shop", "shop", "namespace", "folder"},
        {ClusterSession::NamespaceScope::all(), "ns:*", "All namespaces", "namespace scope", "rectangle.stack"},
        {ContextResult{"prod"}, "ctx:prod", "prod", "context", "rectangle.connected.to.line.below"},
        {PaletteWorkspace{"ABC", "Mine"}, "ws:ABC", "Mine", "workspace", "rectangle.grid.2x2"},
        {ObjectResult{namespaces, {"u", "kube-system", std::nullopt}}, "obj:namespaces:u", "kube-system", "Namespace",
         "folder"},
        {shell::WindowMode::helm, "mode:helm", "Helm Releases", "release ledger, read-only", "helm"},
        {shell::WindowMode::topology, "mode:topology", "Topology", "Cluster API ownership tree",
         "point.3.connected.trianglepath.dotted"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.id(), c.id);
        EXPECT_EQ(c.result.title(), c.title) << c.id;
        EXPECT_EQ(c.result.subtitle(), c.subtitle) << c.id;
        EXPECT_EQ(c.result.symbolName(), c.symbol) << c.id;
    }
    EXPECT_EQ(CommandPaletteEntry({"Kinds", pods}).accessibilityText(), "Pod, pods, po");
    EXPECT_EQ(CommandPaletteResult(ContextResult{"a"}).tint(true), components::SystemColor::primary);
    EXPECT_EQ(CommandPaletteResult(ContextResult{"a"}).tint(false), components::SystemColor::secondary);
}

} // namespace
} // namespace dorvane::palette
