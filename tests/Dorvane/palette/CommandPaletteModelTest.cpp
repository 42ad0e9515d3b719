// One presentation of the palette against the test API server: the object search's one request per
// key after its pause, its cancellation, denied, failed and partial answers, and what activating,
// the arrow keys and the pointer do.
#include "Dorvane/palette/CommandPaletteModel.h"

#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/json.hpp>

#include <algorithm>

namespace dorvane::palette {
namespace {

using namespace std::chrono_literals;

boost::json::object parsed(const std::string& text) { return boost::json::parse(text).as_object(); }

class CommandPaletteModelTest : public dorvane::testing::SessionBench {
protected:
    CommandPaletteModelTest()
    {
        server.writeKubeconfig(kubeconfig);
        server.seed(parsed(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})"));
        for (const char* name : {"web-1", "web-2", "api-1"})
            server.seed(parsed(std::string(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":")") + name +
                               R"(","namespace":"shop"},"spec":{"selector":{"matchLabels":{"app":"x"}},"template":{"metadata":{"labels":{"app":"x"}}}}})"));
        server.seed(parsed(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-pod","namespace":"shop"},"spec":{"containers":[{"name":"c","image":"i"}]}})"));
    }
    ~CommandPaletteModelTest() override
    {
        onMain([&] { model.reset(); });
        if (session)
            finish(session);
    }

    void connect()
    {
        session = newSession();
        load(*session, "admin");
        ASSERT_TRUE(runUntil([&] { return connected(*session); }));
        onMain([&] { session->selectNamespace(ClusterSession::NamespaceScope::named("shop")); });
    }

    void open(const std::string& seed)
    {
        CommandPaletteActions actions;
        actions.selectObject = [this](const client::ResourceKind& kind, const ObjectHit& hit) {
            activated.push_back("object " + kind.id() + " " + hit.name);
        };
        actions.openContext = [this](const std::string& name) { activated.push_back("context " + name); };
        actions.openWorkspace = [this](const std::string& id) { activated.push_back("workspace " + id); };
        actions.selectMode = [this](shell::WindowMode mode) { activated.push_back("mode " + std::string(rawValue(mode))); };
        actions.openKind = [this](const client::ResourceKind& kind) { activated.push_back("kind " + kind.id()); };
        actions.close = [this] { ++closed; };
        onMain([&] {
            model = std::make_unique<CommandPaletteModel>(
                session, std::vector<PaletteWorkspace>{{"0E5A0000-0000-4000-8000-000000000001", "Overview"}},
                [] { return std::vector<shell::WindowMode>{shell::WindowMode::firehose, shell::WindowMode::helm}; },
                std::move(actions), seed);
            model->present();
        });
    }

    void type(const std::string& query)
    {
        onMain([&] { model->setQuery(query); });
    }

    // The object search's lists of a collection the server received.
    std::size_t searches(const std::string& path) const
    {
        const auto all = server.requests();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const kubetest::RecordedRequest& r) {
            return r.method == "GET" && r.path == path && r.query.contains("includeObject") &&
                   !r.query.contains("watch") && r.query.at("limit") == "500";
        }));
    }

    bool lists(const std::string& id) const
    {
        const auto ids = model->resultIDs();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    bool listsObjectNamed(const std::string& name) const
    {
        for (const auto& entry : model->results())
            if (const auto* object = entry.result.as<ObjectResult>(); object && object->hit.name == name)
                return true;
        return false;
    }

    std::shared_ptr<ClusterSession> session;
    std::unique_ptr<CommandPaletteModel> model;
    std::vector<std::string> activated;
    int closed = 0;
    const std::string deployments = "/apis/apps/v1/namespaces/shop/deployments";
    const std::string pods = "/api/v1/namespaces/shop/pods";
};

TEST_F(CommandPaletteModelTest, OneListPerKeyAfterThePauseAndNoneForMoreLetters)
{
    connect();
    open("deploy we");
    EXPECT_TRUE(model->isSearchingObjects());
    EXPECT_EQ(model->emptyListText(), "Loading objects\u2026");
    runFor(100ms);
    EXPECT_EQ(searches(deployments), 0u); // still in the pause
    ASSERT_TRUE(runUntil([&] { return listsObjectNamed("web-1") && listsObjectNamed("web-2"); }));
    EXPECT_FALSE(listsObjectNamed("api-1"));
    EXPECT_EQ(searches(deployments), 1u);
    EXPECT_EQ(model->results().front().section, "Deployment");

    type("deploy web-2");
    runFor(400ms);
    EXPECT_EQ(searches(deployments), 1u);
    EXPECT_TRUE(listsObjectNamed("web-2"));
    EXPECT_FALSE(listsObjectNamed("web-1"));
    // A word that resolves to the same kind keeps the key.
    type("deployment web");
    runFor(400ms);
    EXPECT_EQ(searches(deployments), 1u);
}

TEST_F(CommandPaletteModelTest, AnotherKindWordCancelsAndSearchesAgain)
{
    connect();
    open("deploy we");
    runFor(50ms);
    type("po we");
    ASSERT_TRUE(runUntil([&] { return listsObjectNamed("web-pod"); }));
    EXPECT_EQ(searches(pods), 1u);
    EXPECT_EQ(searches(deployments), 0u); // cancelled in its pause
    // The entry the cancelled search left behind is searched when its key comes back.
    type("deploy we");
    ASSERT_TRUE(runUntil([&] { return listsObjectNamed("web-1"); }));
    EXPECT_EQ(searches(deployments), 1u);
    type("po we");
    runFor(400ms);
    EXPECT_EQ(searches(pods), 1u); // loaded: shown at once without a request
    EXPECT_TRUE(listsObjectNamed("web-pod"));
}

TEST_F(CommandPaletteModelTest, ForbiddenIsDeniedUntilRetry)
{
    connect();
    kubetest::Fault forbidden = kubetest::Fault::withStatus(
        403, R"({"kind":"Status","apiVersion":"v1","status":"Failure","reason":"Forbidden","code":403})");
    forbidden.query = {{"includeObject", "Metadata"}};
    forbidden.scope = kubetest::FaultScope::list;
    server.setFault(deployments, forbidden);
    open("deploy we");
    ASSERT_TRUE(runUntil([&] { return model->currentSearchState() && model->currentSearchState()->isProblem(); }));
    EXPECT_EQ(model->currentSearchState()->message, "Access denied. These credentials cannot list deployments.");
    EXPECT_EQ(model->currentSearchState()->state, PaletteSearchResult<ObjectHit>::Case::denied);
    EXPECT_EQ(model->emptyListText(), "Search unavailable \u2014 retry the request");

    server.clearFault(deployments);
    onMain([&] { model->retrySearch(); });
    EXPECT_TRUE(model->isSearchingObjects()); // at once, before the answer
    ASSERT_TRUE(runUntil([&] { return listsObjectNamed("web-1"); }));
    EXPECT_EQ(searches(deployments), 2u);
}

TEST_F(CommandPaletteModelTest, AContinuedListIsPartialAndOpensTheFullTable)
{
    connect();
    kubetest::Fault continued = kubetest::Fault::withStatus(
        200, R"({"kind":"Table","apiVersion":"meta.k8s.io/v1","metadata":{"continue":"more"},"columnDefinitions":[],
                 "rows":[{"cells":[],"object":{"metadata":{"name":"web-9","namespace":"shop","uid":"u9"}}}]})");
    continued.query = {{"includeObject", "Metadata"}};
    continued.scope = kubetest::FaultScope::list;
    server.setFault(deployments, continued);
    open("deploy zz");
    ASSERT_TRUE(runUntil([&] { return model->currentSearchState() && model->currentSearchState()->isLoaded(); }));
    EXPECT_TRUE(model->currentSearchState()->partial);
    EXPECT_EQ(model->emptyListText(), "No matches in the first 500 objects");
    onMain([&] { model->openFullTable(); });
    EXPECT_EQ(activated, (std::vector<std::string>{"kind deployments.apps"}));
    EXPECT_EQ(closed, 1);
}

TEST_F(CommandPaletteModelTest, WithoutAClientTheSearchFailsAtOnce)
{
    session = newSession(); // never loaded: no client
    open("deploy we");
    runFor(50ms);
    // The catalogue is empty without a connection, so no word names a kind: nothing is searched.
    EXPECT_EQ(model->currentSearchState(), nullptr);
    EXPECT_FALSE(model->isSearchingObjects());
    EXPECT_EQ(model->emptyListText(), "No matches");
}

TEST_F(CommandPaletteModelTest, ActivationRunsTheWindowsActionAndCloses)
{
    connect();
    open("live");
    EXPECT_EQ(model->highlightedID(), "mode:firehose");
    onMain([&] { model->activateHighlighted(); });
    EXPECT_EQ(activated, (std::vector<std::string>{"mode firehose"}));
    EXPECT_EQ(closed, 1);

    type("ns");
    onMain([&] {
        model->moveSelection(-1); // clamped at the first
        model->moveSelection(1);
    });
    const auto ids = model->resultIDs();
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(model->highlightedID(), ids[1]);
    onMain([&] {
        for (int i = 0; i < 40; ++i)
            model->moveSelection(1);
    });
    EXPECT_EQ(model->highlightedID(), ids.back());

    // A resting pointer is only recorded; a moved one takes the highlight to its row.
    type("ns ");
    onMain([&] { model->hover(CommandPaletteModel::PointerLocation{10, 10}, ids[2]); });
    EXPECT_EQ(model->highlightedID(), ids[0]);
    onMain([&] { model->hover(CommandPaletteModel::PointerLocation{10, 10}, ids[3]); });
    EXPECT_EQ(model->highlightedID(), ids[0]); // rows slid under a pointer that did not move
    onMain([&] { model->hover(CommandPaletteModel::PointerLocation{10, 30}, ids[2]); });
    EXPECT_EQ(model->highlightedID(), ids[2]);
    onMain([&] { model->hover(std::nullopt, ids[0]); });
    EXPECT_EQ(model->highlightedID(), ids[2]);

    onMain([&] { model->activateHighlighted(); });
    EXPECT_EQ(session->namespaceScope(), ClusterSession::NamespaceScope::named(ids[2].substr(3)));
}

} // namespace
} // namespace dorvane::palette
