/*
 * Opens watches against a test API server over HTTPS and checks the event stream that comes back.
 * The usual path is to note the server's version, open a watch from it, change stored objects
 * through `server`, then read raw bytes until enough chunks have arrived and turn each chunk into
 * a JSON event. Reading the version before making the changes matters, since the watch reports
 * what happened after it. Tests that count open watches or need an exact moment poll with a
 * deadline, because the server works concurrently with the test.
 */
#include "tests/support/tests/ServerFixture.h"

#include <thread>

namespace kubetest::testing {
namespace {

class WatchTest : public ServerFixture {
protected:
    // Treats one HTTP chunk as exactly one event: the parser accepts the trailing newline but
    // throws on a second document in the same chunk, and `as_object` throws if the event is not an
    // object. `complete` is passed on to `chunks`, and stays null for callers that don't care
    // whether the body has ended.
    static std::vector<boost::json::object> events(const std::string& raw, bool* complete = nullptr) {
        std::vector<boost::json::object> out;
        for (const auto& chunk : HttpsClient::chunks(raw, complete)) {
            EXPECT_EQ(chunk.back(), '\n');
            out.push_back(boost::json::parse(chunk).as_object());
        }
        return out;
    }
    // Builds a stop condition for `readUntil`. It re-parses everything received on each call and
    // uses `>=`, since one read may deliver several chunks at once; callers then check the exact
    // size themselves.
    static std::function<bool(const std::string&)> atLeast(std::size_t count) {
        return [count](const std::string& raw) { return HttpsClient::chunks(raw).size() >= count; };
    }
    // As text, ready to append to a query or compare with `metadata.resourceVersion`, which is a
    // string in the API.
    std::string version() { return std::to_string(server.resourceVersion()); }
};

TEST_F(WatchTest, StreamsChangesAsChunkedJsonLinesFromAVersion) {
    seedPod("default", "old");
    std::string from = version();
    HttpsClient client(server);
    client.send("GET", "/api/v1/namespaces/default/pods?watch=1&resourceVersion=" + from, {{"Accept", "application/json"}});
    // A blank line ends the HTTP headers, so this returns once the server has accepted the watch.
    // The changes below therefore reach a watch that has already been answered.
    auto head = client.readUntil([](const std::string& raw) { return raw.find("\r\n\r\n") != std::string::npos; });
    EXPECT_NE(head.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
    EXPECT_NE(head.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_NE(head.find("Content-Type: application/json\r\n"), std::string::npos);
    seedPod("default", "new");
    // Keys read as {{group, plural}, namespace, name}; the core group is the empty string.
    server.modify({{"", "pods"}, "default", "new"}, [](boost::json::object& pod) { pod["status"].as_object()["phase"] = "Running"; });
    server.remove({{"", "pods"}, "default", "new"});
    // Lies outside the watched namespace, so it must not add to the three events for `new`. The
    // pod `old` is absent too, because it was seeded before `from` was taken.
    seedPod("other", "elsewhere");
    auto got = events(client.readUntil(atLeast(3)));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].at("type"), "ADDED");
    EXPECT_EQ(got[1].at("type"), "MODIFIED");
    EXPECT_EQ(got[1].at("object").at("status").at("phase"), "Running");
    EXPECT_EQ(got[2].at("type"), "DELETED");
    EXPECT_EQ(got[2].at("object").at("kind"), "Pod");
    EXPECT_EQ(got[0].at("object").at("metadata").at("name"), "new");
}

TEST_F(WatchTest, WithoutAVersionTheCurrentObjectsComeFirst) {
    seedPod("default", "a");
    seedPod("default", "b");
    HttpsClient client(server);
    // With no `resourceVersion` the stream opens with the stored objects as ADDED events, a before
    // b, although nothing changes after the request. This also covers the `true` spelling of the
    // flag, where other tests use `1`.
    client.send("GET", "/api/v1/namespaces/default/pods?watch=true", {{"Accept", "application/json"}});
    auto got = events(client.readUntil(atLeast(2)));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].at("type"), "ADDED");
    EXPECT_EQ(got[1].at("object").at("metadata").at("name"), "b");
}

TEST_F(WatchTest, SelectorsTurnLeavingTheSelectionIntoDeleted) {
    seedPod("default", "p", R"({"app":"web"})");
    std::string from = version();
    HttpsClient client(server);
    // `%3D` is an encoded `=`, so the selector is `app=web`, which the pod matches at the start.
    client.send("GET", "/api/v1/namespaces/default/pods?watch=1&labelSelector=app%3Dweb&resourceVersion=" + from,
                {{"Accept", "application/json"}});
    client.readUntil([](const std::string& raw) { return raw.find("\r\n\r\n") != std::string::npos; });
    ObjectKey key{{"", "pods"}, "default", "p"};
    // The pod is only modified, never removed. Going from web to db takes it out of the selection,
    // which this watcher must see as DELETED; going back to web brings it in again as ADDED.
    // Neither step may show up as MODIFIED.
    server.modify(key, [](boost::json::object& pod) { pod["metadata"].as_object()["labels"].as_object()["app"] = "db"; });
    server.modify(key, [](boost::json::object& pod) { pod["metadata"].as_object()["labels"].as_object()["app"] = "web"; });
    auto got = events(client.readUntil(atLeast(2)));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].at("type"), "DELETED");
    EXPECT_EQ(got[1].at("type"), "ADDED");
}

TEST_F(WatchTest, BookmarksCarryOnlyTheVersionAndTheTimeoutEndsTheStreamCleanly) {
    // At one bookmark per 200 ms, a watch of 2 seconds has room for about ten, so at least one
    // should arrive even on a slow machine.
    server.setBookmarkInterval(std::chrono::milliseconds(200));
    std::string from = version();
    HttpsClient client(server);
    client.send("GET", "/api/v1/namespaces/default/pods?watch=1&allowWatchBookmarks=true&timeoutSeconds=2&resourceVersion=" + from,
                {{"Accept", "application/json"}});
    bool complete = false;
    // Waits for the end of the body instead of a number of events, since how many bookmarks fit
    // depends on timing.
    auto raw = client.readUntil([](const std::string& r) {
        bool done = false;
        HttpsClient::chunks(r, &done);
        return done;
    });
    auto got = events(raw, &complete);
    EXPECT_TRUE(complete);
    ASSERT_FALSE(got.empty());
    for (const auto& event : got) {
        EXPECT_EQ(event.at("type"), "BOOKMARK");
        EXPECT_EQ(event.at("object").at("kind"), "Pod");
        // A size of one, together with the next check, means `resourceVersion` is the only
        // metadata field. It equals `from` because nothing is written during the watch.
        EXPECT_EQ(event.at("object").at("metadata").as_object().size(), 1u);
        EXPECT_EQ(event.at("object").at("metadata").at("resourceVersion").as_string(), from);
    }
}

TEST_F(WatchTest, SendInitialEventsEndsTheReplayWithAnAnnotatedBookmark) {
    seedPod("default", "a");
    HttpsClient client(server);
    // The Kubernetes API wants `resourceVersionMatch=NotOlderThan` alongside `sendInitialEvents`.
    // With one pod stored, the replay is a single ADDED, and the annotated bookmark after it tells
    // the client that the initial state is complete.
    client.send("GET", "/api/v1/namespaces/default/pods?watch=1&sendInitialEvents=true&allowWatchBookmarks=true&resourceVersionMatch=NotOlderThan",
                {{"Accept", "application/json"}});
    auto got = events(client.readUntil(atLeast(2)));
    // At least two rather than exactly two, because ordinary bookmarks may follow the annotated
    // one.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].at("type"), "ADDED");
    EXPECT_EQ(got[1].at("type"), "BOOKMARK");
    EXPECT_EQ(got[1].at("object").at("metadata").at("annotations").at("k8s.io/initial-events-end"), "true");
}

TEST_F(WatchTest, AnExpiredVersionGivesAnErrorEventOrA410AtOpen) {
    std::string from = version();
    // Five writes after `from`, with a history window of 2, leave `from` too old to resume from.
    for (int i = 0; i < 5; ++i) seedPod("default", "p" + std::to_string(i));
    server.setWatchHistoryWindow(2);
    {
        HttpsClient client(server);
        client.send("GET", "/api/v1/pods?watch=1&resourceVersion=" + from, {{"Accept", "application/json"}});
        bool complete = false;
        // By default the watch still opens as a stream, so the failure comes as one ERROR event
        // carrying a 410 status object, after which the body ends.
        auto got = events(client.readUntil([](const std::string& r) {
            bool done = false;
            HttpsClient::chunks(r, &done);
            return done;
        }), &complete);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(complete);
        EXPECT_EQ(got[0].at("type"), "ERROR");
        EXPECT_EQ(got[0].at("object").at("code"), 410);
        EXPECT_EQ(got[0].at("object").at("reason"), "Expired");
        // `rfind` with position 0 can match only at the start, so this is a prefix test. The text
        // after the bracket is left unchecked.
        EXPECT_EQ(std::string(got[0].at("object").at("message").as_string()).rfind("too old resource version: " + from + " (", 0), 0u);
    }
    // The same request now fails before any stream starts, so a plain `get` can read the whole
    // reply and its 410 status.
    server.setExpiredWatchAtOpen(true);
    auto reply = get("/api/v1/pods?watch=1&resourceVersion=" + from);
    EXPECT_EQ(reply.status, 410);
    EXPECT_EQ(parse(reply.body).at("reason"), "Expired");
}

TEST_F(WatchTest, TableWatchesSendColumnsOnlyWithTheFirstEvent) {
    std::string from = version();
    HttpsClient client(server);
    client.send("GET", "/api/v1/namespaces/default/pods?watch=1&includeObject=Metadata&resourceVersion=" + from,
                {{"Accept", table()}});
    // There is no need to wait for the headers first: the watch starts from `from`, so both pods
    // count as later changes whether they are stored before or after it opens.
    seedPod("default", "a");
    seedPod("default", "b");
    auto got = events(client.readUntil(atLeast(2)));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].at("object").at("kind"), "Table");
    EXPECT_TRUE(got[0].at("object").at("columnDefinitions").is_array());
    // Columns are sent once and are null afterwards, so a client has to keep those of the first
    // event. `includeObject=Metadata` is what makes each row's object a PartialObjectMetadata.
    EXPECT_TRUE(got[1].at("object").at("columnDefinitions").is_null());
    EXPECT_EQ(got[1].at("object").at("rows").at(0).at("cells").at(0), "b");
    EXPECT_EQ(got[1].at("object").at("rows").at(0).at("object").at("kind"), "PartialObjectMetadata");
}

TEST_F(WatchTest, SendBookmarksReachesOpenWatchesAtOnce) {
    // An hour keeps the periodic bookmark out of the way, so the one received must come from
    // `sendBookmarks`.
    server.setBookmarkInterval(std::chrono::hours(1));
    HttpsClient client(server);
    client.send("GET", "/api/v1/pods?watch=1&allowWatchBookmarks=true&resourceVersion=" + version(), {{"Accept", "application/json"}});
    client.readUntil([](const std::string& raw) { return raw.find("\r\n\r\n") != std::string::npos; });
    // A bookmark sent before the watch is registered would miss it, so this polls for up to 100 ×
    // 20 ms, or 2 seconds.
    for (int i = 0; i < 100 && server.openWatches() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server.sendBookmarks();
    auto got = events(client.readUntil(atLeast(1)));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].at("type"), "BOOKMARK");
}

TEST_F(WatchTest, RemovingADefinitionDeletesItsObjectsThenEndsTheirWatches) {
    // The definition is seeded before the Gadget, whose kind exists only through it.
    server.seed(boost::json::parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"gadgets.example.org"},"spec":{"group":"example.org","scope":"Namespaced",
        "names":{"plural":"gadgets","singular":"gadget","kind":"Gadget"},
        "versions":[{"name":"v1","served":true,"storage":true}]}})").as_object());
    server.seed(boost::json::parse(R"({"apiVersion":"example.org/v1","kind":"Gadget",
        "metadata":{"name":"g","namespace":"default"}})").as_object());
    // An empty namespace's watch hears of no deletion: only the withdrawal can end it.
    HttpsClient quiet(server);
    quiet.send("GET", "/apis/example.org/v1/namespaces/empty/gadgets?watch=1&resourceVersion=" + version(),
               {{"Accept", "application/json"}});
    HttpsClient client(server);
    client.send("GET", "/apis/example.org/v1/namespaces/default/gadgets?watch=1&resourceVersion=" + version(),
                {{"Accept", "application/json"}});
    // Both watches must be open before the definition goes; a request arriving later would get the
    // 404 checked at the end. The wait lasts at most 500 × 20 ms, or 10 seconds.
    for (int i = 0; i < 500 && server.openWatches() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(server.openWatches(), 2u);

    ASSERT_TRUE(server.remove({{"apiextensions.k8s.io", "customresourcedefinitions"}, "", "gadgets.example.org"}));
    auto ended = [](const std::string& raw) {
        bool complete = false;
        HttpsClient::chunks(raw, &complete);
        return complete;
    };
    bool complete = false;
    auto got = events(client.readUntil(ended), &complete);
    EXPECT_TRUE(complete);
    // The watch on `default` gets the deletion of `g` before its stream ends, so a client learns
    // that the object is gone and not merely that the connection closed.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].at("type"), "DELETED");
    EXPECT_EQ(got[0].at("object").at("metadata").at("name"), "g");
    EXPECT_TRUE(events(quiet.readUntil(ended), &complete).empty());
    EXPECT_TRUE(complete);
    EXPECT_TRUE(server.objects({"example.org", "gadgets"}, "default").empty());
    HttpsClient after(server);
    EXPECT_EQ(after.get("/apis/example.org/v1/namespaces/default/gadgets?watch=1").status, 404);
}

TEST_F(WatchTest, AWatchEndsWhenItsClientGoes) {
    {
        // The block exists to destroy the client, which drops the connection without any closing
        // request.
        HttpsClient client(server);
        client.send("GET", "/api/v1/pods?watch=1&resourceVersion=" + version(), {{"Accept", "application/json"}});
        client.readUntil([](const std::string& raw) { return raw.find("\r\n\r\n") != std::string::npos; });
        EXPECT_EQ(server.openWatches(), 1u);
    }
    // The server notices the lost connection in its own time, so the count is polled for up to 10
    // seconds before it is checked.
    for (int i = 0; i < 500 && server.openWatches() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server.openWatches(), 0u);
}

}  // namespace
}  // namespace kubetest::testing
