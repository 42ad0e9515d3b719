// The release model against the test API server over HTTPS: the metadata-only list of the ledger,
// the grouping and the summary prefetch, denials, late lists, payload loads, retries and the cache.
#include "Dorvane/helm/HelmModel.h"

#include "Dorvane/helm/HelmPresentationRow.h"
#include "Dorvane/session/ClusterSession.h"
#include "Platform/async/OwnedTasks.h"
#include "tests/Dorvane/session/SessionTestSupport.h"
#include "tests/support/HelmReleaseSecret.h"

#include <boost/json/parse.hpp>

#include <algorithm>

namespace dorvane::helm {
namespace {

using namespace std::chrono_literals;
using State = HelmModel::LoadState;

class HelmModelTest : public dorvane::testing::SessionBench {
protected:
    ~HelmModelTest() override
    {
        if (tasks)
            tasks->cancelAll();
        if (model)
            onMain([&] { model.reset(); });
        if (session)
            finish(session);
    }

    /// One release revision's Secret, seeded.
    void release(const std::string& ns, const std::string& name, int version, const std::string& status = "deployed",
                 const std::string& chartVersion = "1.2.3", boost::json::value config = boost::json::object())
    {
        kubetest::HelmReleaseSpec spec;
        spec.name = name;
        spec.namespaceName = ns;
        spec.version = version;
        spec.status = status;
        spec.chartName = name;
        spec.chartVersion = chartVersion;
        spec.appVersion = "2.0";
        spec.firstDeployed = "2024-03-05T10:11:12.123456789Z";
        spec.lastDeployed = "2024-03-06T10:11:12.123456789Z";
        spec.config = std::move(config);
        spec.chartValues = boost::json::parse(R"({"replicas":1,"image":{"tag":"latest"}})");
        spec.manifest = "---\n# Source: a.yaml\nkind: Service\nmetadata:\n  name: a\n---\nkind: Deployment\n"
                        "metadata:\n  name: b\n---\n# Source: c.yaml\n";
        server.seed(kubetest::helmReleaseSecret(kubetest::helmReleaseRecord(spec), "2024-03-05T10:11:12Z"));
    }

    void connect(const std::string& context = "token")
    {
        server.writeKubeconfig(kubeconfig);
        session = newSession();
        load(*session, context);
        ASSERT_TRUE(runUntil([&] { return connected(*session); }));
        model = HelmModel::create(session);
        tasks.emplace(io.get_executor());
    }

    void scope(std::optional<std::string> ns)
    {
        onMain([&] {
            session->selectNamespace(ns ? ClusterSession::NamespaceScope::named(*ns) : ClusterSession::NamespaceScope::all());
        });
    }

    /// Runs one list to its end (its prefetch included).
    void list()
    {
        bool done = false;
        tasks->spawn(
            [](std::shared_ptr<HelmModel> m, bool& flag) -> boost::asio::awaitable<void> {
                co_await m->listReleases();
                flag = true;
            }(model, done),
            "list");
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    void load(const HelmRevision& revision)
    {
        bool done = false;
        tasks->spawn(
            [](std::shared_ptr<HelmModel> m, HelmRevision r, bool& flag) -> boost::asio::awaitable<void> {
                co_await m->loadPayload(r);
                flag = true;
            }(model, revision, done),
            "load");
        ASSERT_TRUE(runUntil([&] { return done; }));
    }
    using SessionBench::load;

    const HelmRelease& releaseNamed(const std::string& id)
    {
        const auto& all = model->releases();
        const auto found = std::find_if(all.begin(), all.end(), [&](const HelmRelease& r) { return r.id() == id; });
        EXPECT_NE(found, all.end()) << id;
        return *found;
    }

    std::vector<kubetest::RecordedRequest> requestsUnder(const std::string& prefix, const std::string& suffix = "")
    {
        std::vector<kubetest::RecordedRequest> found;
        for (auto& r : server.requests())
            if (r.path.starts_with(prefix) && r.path.ends_with(suffix))
                found.push_back(r);
        return found;
    }
    std::size_t payloadGets()
    {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            n += r.path.find("/secrets/sh.helm.release.v1.") != std::string::npos ? 1 : 0;
        return n;
    }

    std::shared_ptr<ClusterSession> session;
    std::shared_ptr<HelmModel> model;
    std::optional<async::OwnedTasks> tasks;
};

TEST_F(HelmModelTest, ListsTheLedgerAsMetadataGroupsItAndPrefetchesTheNewestRevisionsInBatchesOfFour)
{
    release("shop", "web", 3, "superseded");
    release("shop", "web", 12);
    for (int i = 0; i < 5; ++i)
        release("monitoring", "r" + std::to_string(i), 1);
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"plain","namespace":"shop"},
        "type":"Opaque","data":{"x":"eA=="}})").as_object());
    connect();
    scope(std::nullopt);
    // Every payload waits, so that the first batch can be seen on its own.
    kubetest::Fault slow;
    slow.delayBeforeHead = 1500ms;
    server.setFault("/api/v1/namespaces/*", slow);
    server.clearRequests();
    // Recorded as they come: a quick listing passes through loading within one turn of the loop.
    std::vector<State> states;
    boost::signals2::scoped_connection recording = model->stateChanged.connect([&] {
        if (states.empty() || !(states.back() == model->state()))
            states.push_back(model->state());
    });
    bool done = false;
    tasks->spawn(
        [](std::shared_ptr<HelmModel> m, bool& flag) -> boost::asio::awaitable<void> {
            co_await m->listReleases();
            flag = true;
        }(model, done),
        "list");
    ASSERT_TRUE(runUntil([&] { return model->state() == State::loaded(); }));
    ASSERT_GE(states.size(), 2u);
    EXPECT_TRUE(states[states.size() - 2] == State::loading()) << "the list is shown loading before it is loaded";
    // Waited for rather than timed, so that a loaded machine cannot miss the first batch.
    ASSERT_TRUE(runUntil([&] { return payloadGets() >= 4u; }));
    runFor(300ms);
    EXPECT_EQ(payloadGets(), 4u) << "at most four payloads in flight, the next batch after the first ends";
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(payloadGets(), 6u);

    const auto lists = requestsUnder("/api/v1/secrets");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].headers.at("accept"), "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1");
    EXPECT_EQ(lists[0].rawQuery, "fieldSelector=type%3Dhelm.sh%2Frelease.v1");
    ASSERT_EQ(model->releases().size(), 6u);
    EXPECT_EQ(model->releases().front().id(), "monitoring/r0");
    const auto& web = releaseNamed("shop/web");
    ASSERT_EQ(web.revisions.size(), 2u);
    EXPECT_EQ(web.revisions[0].revision, 12);
    EXPECT_EQ(web.revisions[1].status, "superseded");
    EXPECT_TRUE(model->lastRefresh());
    EXPECT_EQ(model->summaries().at(web.newest().uid).chart, "web-1.2.3");
    EXPECT_EQ(model->summaries().size(), 6u);
    EXPECT_EQ(model->payloadOrder().size(), 6u);

    // An unchanged ledger fetches no payload again.
    server.clearFaults();
    server.clearRequests();
    list();
    EXPECT_EQ(payloadGets(), 0u);

    // A named scope lists that namespace only.
    scope("shop");
    server.clearRequests();
    list();
    EXPECT_EQ(requestsUnder("/api/v1/namespaces/shop/secrets").size(), 1u);
    EXPECT_EQ(model->releases().size(), 1u);
    EXPECT_EQ(model->listKey(), "helm|" + std::to_string(session->dynamicClient()->serial()) + "|shop");
}

TEST_F(HelmModelTest, WithoutAClientNothingIsSentAndAnEmptyLedgerIsLoaded)
{
    server.writeKubeconfig(kubeconfig);
    session = newSession();
    model = HelmModel::create(session);
    tasks.emplace(io.get_executor());
    list();
    EXPECT_EQ(model->state(), State::idle());
    EXPECT_EQ(model->listKey(), "helm|-|*");
    EXPECT_TRUE(server.requests().empty());
    onMain([&] { model.reset(); });
    session.reset();

    connect();
    list();
    EXPECT_EQ(model->state(), State::loaded());
    EXPECT_TRUE(model->releases().empty());
    EXPECT_TRUE(model->lastRefresh());
    EXPECT_EQ(payloadGets(), 0u);
}

TEST_F(HelmModelTest, ADenialShowsTheServersMessageAndOtherFailuresTheirDescription)
{
    release("shop", "web", 1);
    release("monitoring", "grafana", 1);
    // Secrets may be read in "shop" only.
    const std::vector<std::string> read{"get", "list", "watch"};
    server.setRules(server.credentials().tokenUser,
                    {kubetest::AccessRule{read, {""}, {"namespaces", "pods"}, {}, {}},
                     kubetest::AccessRule{read, {""}, {"secrets"}, {}, {"shop"}}});
    connect();
    scope("shop");
    list();
    EXPECT_EQ(model->state(), State::loaded());
    scope("monitoring");
    list();
    EXPECT_EQ(model->state().kind, State::Case::denied);
    EXPECT_EQ(model->state().message, "secrets is forbidden: User \"" + server.credentials().tokenUser +
                                          "\" cannot list resource \"secrets\" in API group \"\" in the namespace "
                                          "\"monitoring\"");
    EXPECT_EQ(model->releases().size(), 1u) << "the last list's releases stay";

    server.setFault("/api/v1/namespaces/monitoring/secrets", kubetest::Fault::withStatus(403, "forbidden"));
    list();
    EXPECT_EQ(model->state(), State::denied("HTTP 403"));
    server.setFault("/api/v1/namespaces/monitoring/secrets", kubetest::Fault::withStatus(500, "boom"));
    list();
    EXPECT_EQ(model->state(), State::error("HTTP 500: boom"));
    server.setFault("/api/v1/namespaces/monitoring/secrets",
                    kubetest::Fault::withStatus(200, R"({"items":[{"metadata":{"labels":"x"}}]})"));
    list();
    EXPECT_EQ(model->state().kind, State::Case::error);
}

TEST_F(HelmModelTest, AListThatEndsAfterTheScopeChangedIsDropped)
{
    release("shop", "web", 1);
    release("monitoring", "grafana", 1);
    connect();
    scope("shop");
    kubetest::Fault slow;
    slow.delayBeforeHead = 800ms;
    server.setFault("/api/v1/namespaces/shop/secrets", slow);
    onMain([&] { model->refresh(); }); // a Refresh, not tied to the pane
    ASSERT_TRUE(runUntil([&] { return !requestsUnder("/api/v1/namespaces/shop/secrets").empty(); }));
    scope("monitoring");
    list();
    ASSERT_EQ(model->releases().size(), 1u);
    EXPECT_EQ(model->releases()[0].id(), "monitoring/grafana");
    // The scope-A answer arrives now, and is not taken.
    runFor(1200ms);
    ASSERT_EQ(model->releases().size(), 1u);
    EXPECT_EQ(model->releases()[0].id(), "monitoring/grafana");
    EXPECT_EQ(model->state(), State::loaded());
}

TEST_F(HelmModelTest, LoadsAPayloadOnceKeepsAFailureUntilTheNextListAndServesValuesAndManifest)
{
    release("shop", "web", 1, "deployed", "1.2.3", boost::json::parse(R"({"replicas":3,"image":{"tag":"1.27"}})"));
    release("shop", "bare", 1);
    connect();
    scope("shop");
    // The prefetch's failure is dropped: no summary, no entry.
    server.setFault("/api/v1/namespaces/shop/secrets/sh.helm.release.v1.web.v1", kubetest::Fault::withStatus(500, "flaky"));
    list();
    const auto web = releaseNamed("shop/web").newest();
    EXPECT_FALSE(model->summaries().contains(web.uid));
    EXPECT_EQ(model->payloadState(web), nullptr);

    load(web);
    ASSERT_NE(model->payloadState(web), nullptr);
    EXPECT_EQ(model->payloadState(web)->kind, HelmModel::PayloadState::Case::failed);
    EXPECT_EQ(model->payloadState(web)->message, "HTTP 500: flaky");
    server.clearFaults();
    server.clearRequests();
    load(web);
    EXPECT_EQ(payloadGets(), 0u) << "a failed revision is not fetched again by selecting it";
    EXPECT_FALSE(model->renderValues(web, HelmModel::ValuesSource::supplied));

    // The next list (Refresh) forgets the failure; the detail loads it again.
    const auto retries = model->payloadRetries();
    list();
    EXPECT_EQ(model->payloadRetries(), retries + 1);
    ASSERT_NE(model->payloadState(web), nullptr) << "the prefetch took it";
    EXPECT_EQ(model->payloadState(web)->kind, HelmModel::PayloadState::Case::loaded);
    EXPECT_EQ(model->summaries().at(web.uid).chart, "web-1.2.3");

    EXPECT_EQ(model->renderValues(web, HelmModel::ValuesSource::supplied), "image:\n  tag: '1.27'\nreplicas: 3\n");
    EXPECT_EQ(model->renderValues(web, HelmModel::ValuesSource::defaults), "image:\n  tag: latest\nreplicas: 1\n");
    EXPECT_EQ(model->renderedValues().size(), 2u);
    const auto bare = releaseNamed("shop/bare").newest();
    EXPECT_EQ(model->renderValues(bare, HelmModel::ValuesSource::supplied), "") << "installed without overrides";
    const auto* docs = model->manifestDocuments(web);
    ASSERT_NE(docs, nullptr);
    ASSERT_EQ(docs->size(), 3u);
    EXPECT_EQ((*docs)[0].title(), "Service \u00b7 a");
    EXPECT_EQ((*docs)[1].title(), "Deployment \u00b7 b");
    EXPECT_EQ((*docs)[2].title(), "c.yaml");
    EXPECT_EQ(model->manifestDocuments(web), docs) << "split once";
    EXPECT_TRUE(model->manifestText(web)->starts_with("---\n# Source: a.yaml\n"));
}

TEST_F(HelmModelTest, HoldsSixteenPayloadsEvictingTheEarliestButNeverTheDisplayedOne)
{
    for (int i = 0; i < 17; ++i)
        release("shop", "r" + std::string(i < 10 ? "0" : "") + std::to_string(i), 1);
    connect();
    scope("shop");
    model->setSelectedID("shop/r00");
    list();
    const auto uid = [&](int i) {
        return releaseNamed("shop/r" + std::string(i < 10 ? "0" : "") + std::to_string(i)).newest().uid;
    };
    // A batch's payloads are stored as they arrive; whichever was stored first but the displayed
    // one left when the seventeenth came.
    const auto& order = model->payloadOrder();
    ASSERT_EQ(order.size(), 16u);
    EXPECT_EQ(std::count(order.begin(), order.end(), uid(0)), 1) << "the displayed revision stays";
    EXPECT_EQ(model->summaries().size(), 17u) << "summaries are never evicted";

    const std::string earliest = order.front() == uid(0) ? order[1] : order.front();
    HelmRevision victim = releaseNamed("shop/r00").newest();
    for (const auto& release : model->releases())
        if (release.newest().uid == earliest)
            victim = release.newest();
    ASSERT_EQ(victim.uid, earliest);
    model->renderValues(victim, HelmModel::ValuesSource::supplied);
    model->renderValues(victim, HelmModel::ValuesSource::defaults);
    model->manifestDocuments(victim);
    EXPECT_TRUE(model->renderedValues().contains(victim.uid + "|Chart defaults"));
    const auto payload = model->payloadState(victim)->payload;
    model->storePayload(payload, "another");
    EXPECT_EQ(model->payloadState(victim), nullptr);
    EXPECT_FALSE(model->renderedValues().contains(victim.uid + "|User-supplied"));
    EXPECT_FALSE(model->renderedValues().contains(victim.uid + "|Chart defaults"));
    EXPECT_FALSE(model->manifestDocs().contains(victim.uid));
    EXPECT_TRUE(model->summaries().contains(victim.uid));
    EXPECT_NE(model->payloadState(releaseNamed("shop/r00").newest()), nullptr);
    model->storePayload(payload, uid(3)); // stored again: keeps its place
    EXPECT_EQ(model->payloadOrder().size(), 16u);
}

TEST_F(HelmModelTest, SearchSelectionAndTheStorageLink)
{
    release("shop", "my-web", 2, "deployed", "1.4.0");
    release("shop", "my-web", 1, "superseded", "1.3.0");
    release("monitoring", "grafana", 1, "failed", "8.0.0");
    connect();
    scope(std::nullopt);
    model->setSearchText("1.4");
    EXPECT_TRUE(model->visibleReleases().empty()) << "no summary yet";
    list();
    ASSERT_EQ(model->visibleReleases().size(), 1u);
    model->setSearchText("WEB");
    ASSERT_EQ(model->visibleReleases().size(), 1u);
    EXPECT_EQ(model->visibleReleases()[0].name, "my-web");
    model->setSearchText(" ");
    EXPECT_TRUE(model->visibleReleases().empty()) << "not trimmed";
    model->setSearchText("");

    model->setSelectedID("shop/my-web");
    model->setSelectedRevision(1);
    ASSERT_NE(model->selectedRelease(), nullptr);
    EXPECT_EQ(model->displayedRevision(*model->selectedRelease()).revision, 1);
    model->setSelectedID("monitoring/grafana");
    EXPECT_FALSE(model->selectedRevision());
    model->setSelectedRevision(7);
    EXPECT_EQ(model->displayedRevision(*model->selectedRelease()).revision, 1) << "an unknown number shows the newest";
    model->setSelectedID("monitoring/grafana");
    EXPECT_EQ(model->selectedRevision(), 7) << "the same release changes nothing";
    model->setSelectedID("gone/x");
    EXPECT_EQ(model->selectedRelease(), nullptr);

    // Rows sort by the chosen keys, then by id.
    auto rows = helmRows(*model, {{HelmPresentationRow::SortKey::status, true}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status(), "deployed");
    EXPECT_EQ(rows[0].chart, "my-web-1.4.0");
    EXPECT_EQ(rows[0].accessibilityText([](kube::Timestamp) { return std::string("d"); }),
              "my-web, in shop, chart my-web-1.4.0, revision 2, deployed, updated d.");

    ASSERT_TRUE(model->canOpenSecrets());
    const auto& grafana = releaseNamed("monitoring/grafana");
    onMain([&] { model->openSecret(grafana.newest()); });
    ASSERT_TRUE(session->pendingNameSelection());
    EXPECT_EQ(session->pendingNameSelection()->name, "sh.helm.release.v1.grafana.v1");
    EXPECT_EQ(session->selectedKind()->id(), "secrets");
    EXPECT_EQ(session->pendingNameSelection()->namespaceName, "monitoring");
}

} // namespace
} // namespace dorvane::helm
