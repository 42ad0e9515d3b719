/*
 * Sets faults on paths of the test API server and checks that clients see exactly the broken,
 * delayed or altered answers asked for. Tests that need only a parsed reply go through get(),
 * while those about truncated or stalled bytes read the raw stream with HttpsClient. Faults live
 * in the server of the fixture and stay in force until they are replaced, cleared or used up.
 * Watch tests decode the chunked stream to tell a clean end from a dropped connection. The
 * remaining tests cover slow watch clients, refused connections and the request log.
 */
#include "tests/support/tests/ServerFixture.h"

#include <thread>

namespace kubetest::testing {
namespace {

// Adds polling for server state that changes on its own schedule, and a way to fetch an answer as
// unparsed bytes.
class FaultTest : public ServerFixture {
protected:
    // Polls up to 2000 times with 10 ms pauses, about 20 seconds in all, then checks once more so
    // that a change during the last pause still counts.
    static bool waitUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Returns everything received, head included. The predicate never accepts, so reading stops
    // when the connection ends or the wait runs out, which suits answers a normal HTTP parser
    // would reject.
    std::string raw(const std::string& path, std::chrono::milliseconds wait = std::chrono::seconds(20)) {
        HttpsClient client(server);
        client.send("GET", path, {{"Accept", "application/json"}});
        return client.readUntil([](const std::string&) { return false; }, wait);
    }
};

TEST_F(FaultTest, StatusWithBodyAndWarningsReplaceTheAnswerAsManyTimesAsAsked) {
    Fault fault = Fault::withStatus(503, R"({"kind":"Status","code":503})");
    // One use is allowed, so the second request below gets the ordinary 200 again.
    fault.times = 1;
    fault.warnings = {"first \"quoted\"", "second"};
    server.setFault("/api/v1/pods", fault);
    auto first = get("/api/v1/pods");
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.body, R"({"kind":"Status","code":503})");
    // Each warning is sent as its own header, with inner quotes escaped by a backslash. The
    // newline is how HttpsClient::request joins repeated headers.
    EXPECT_EQ(first.header("warning"), "299 - \"first \\\"quoted\\\"\"\n299 - \"second\"");
    EXPECT_EQ(get("/api/v1/pods").status, 200);
}

TEST_F(FaultTest, PrefixFaultsAndGlobalWarnings) {
    // The trailing star makes this a prefix match, so it also covers /apis/apps/v1/deployments.
    // The pods request lies outside it and shows just the global warning.
    server.setFault("/apis/apps/*", Fault::withStatus(500, "x"));
    server.setGlobalWarning("deprecated");
    EXPECT_EQ(get("/apis/apps/v1/deployments").status, 500);
    auto plain = get("/api/v1/pods");
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.header("warning"), "299 - \"deprecated\"");
    server.clearFaults();
    EXPECT_EQ(get("/apis/apps/v1/deployments").status, 200);
}

TEST_F(FaultTest, ErrorBodiesOfExactSizeAndInvalidUtf8) {
    server.setFault("/api/v1/pods", Fault::hugeErrorBody(500, 2 * 1024 * 1024));
    auto huge = get("/api/v1/pods");
    EXPECT_EQ(huge.status, 500);
    EXPECT_EQ(huge.body.size(), 2u * 1024 * 1024);
    // The body has to be valid JSON as well as exactly 2 MiB long.
    EXPECT_EQ(parse(huge.body).at("code"), 500);
    server.setFault("/api/v1/pods", Fault::invalidUtf8ErrorBody(409));
    auto bad = get("/api/v1/pods");
    EXPECT_EQ(bad.status, 409);
    // The byte 0xFF can't occur in valid UTF-8, so finding it proves that the body is malformed.
    EXPECT_NE(bad.body.find('\xFF'), std::string::npos);
    // No status is set here, only the size of the body.
    Fault exact;
    exact.bodySize = 1000;
    server.setFault("/api/v1/pods", exact);
    EXPECT_EQ(get("/api/v1/pods").body.size(), 1000u);
}

// The answer is read raw because a parser would report the short body as an error.
TEST_F(FaultTest, DeclaredLengthLargerThanTheBodyThenClose) {
    Fault fault;
    fault.declaredExtra = 100;
    server.setFault("/version", fault);
    auto bytes = raw("/version");
    auto body = bytes.substr(bytes.find("\r\n\r\n") + 4);
    auto lengthAt = bytes.find("Content-Length: ");
    ASSERT_NE(lengthAt, std::string::npos);
    // The 16 is the length of "Content-Length: ", and std::stoul stops at the carriage return
    // after the digits. A body of 200 bytes would have to be declared as 300.
    EXPECT_EQ(std::stoul(bytes.substr(lengthAt + 16)), body.size() + 100);
}

TEST_F(FaultTest, DropAfterBytesAndStallMidBody) {
    Fault drop;
    drop.dropAfterBytes = 20;
    server.setFault("/version", drop);
    // The limit counts from the start of the head: the status line takes 15 bytes, its line end 2,
    // and 3 more reach "Aud".
    EXPECT_EQ(raw("/version"), "HTTP/1.1 200 OK\r\nAud");

    Fault stall;
    // Unlike dropAfterBytes, this counts body bytes only, so the full head arrives before the
    // pause.
    stall.stallAfterBodyBytes = 5;
    stall.stallFor = std::chrono::milliseconds(300);
    server.setFault("/version", stall);
    HttpsClient client(server);
    client.send("GET", "/version");
    // The blank line takes 4 bytes, so a size more than 8 past its start means at least 5 body
    // bytes. The 150 ms limit is shorter than the 300 ms stall, so the rest should not have
    // arrived yet.
    auto early = client.readUntil([](const std::string& r) { return r.find("\r\n\r\n") != std::string::npos && r.size() > r.find("\r\n\r\n") + 8; },
                                  std::chrono::milliseconds(150));
    EXPECT_EQ(early.size(), early.find("\r\n\r\n") + 4 + 5);
    // Reading goes on with the same connection and buffer, so the result holds the early bytes and
    // the remainder.
    auto whole = client.readUntil([](const std::string& r) { return r.find("\"platform\"") != std::string::npos; });
    EXPECT_NE(whole.find("\"gitVersion\""), std::string::npos);
}

TEST_F(FaultTest, DelayBeforeHeadAndCloseWithoutAnswer) {
    Fault delay;
    delay.delayBeforeHead = std::chrono::milliseconds(300);
    server.setFault("/version", delay);
    // The clock starts before the request is sent, so the measured time includes the whole delay.
    // A steady clock is not disturbed by changes to the system time.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get("/version").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    Fault close;
    close.closeWithoutAnswer = true;
    server.setFault("/version", close);
    EXPECT_EQ(raw("/version"), "");
}

TEST_F(FaultTest, RedirectsAndGzip) {
    Fault same;
    // A bare path is expected back with the server's own URL in front, while the absolute address
    // further down must pass through unchanged. The status is 302 unless redirectStatus says
    // otherwise.
    same.redirectTo = "/api/v1/namespaces";
    server.setFault("/old", same);
    auto redirected = get("/old");
    EXPECT_EQ(redirected.status, 302);
    EXPECT_EQ(redirected.header("location"), server.url() + "/api/v1/namespaces");
    Fault cross;
    cross.redirectTo = "https://other.example.com/api";
    cross.redirectStatus = 307;
    server.setFault("/cross", cross);
    auto away = get("/cross");
    EXPECT_EQ(away.status, 307);
    EXPECT_EQ(away.header("location"), "https://other.example.com/api");
    Fault gzip;
    gzip.gzip = true;
    server.setFault("/version", gzip);
    auto zipped = get("/version");
    EXPECT_EQ(zipped.header("content-encoding"), "gzip");
    // A gzip stream starts with the bytes 1f 8b, which shows that the body is really compressed
    // and not just labelled so.
    EXPECT_EQ(static_cast<unsigned char>(zipped.body.at(0)), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(zipped.body.at(1)), 0x8b);
}

TEST_F(FaultTest, WatchesDropAfterEvents) {
    seedPod("default", "a");
    seedPod("default", "b");
    seedPod("default", "c");
    Fault fault;
    // Three pods would give three events, so the cut comes before the third.
    fault.dropAfterEvents = 2;
    server.setFault("/api/v1/namespaces/default/pods", fault);
    HttpsClient client(server);
    client.send("GET", "/api/v1/namespaces/default/pods?watch=1", {{"Accept", "application/json"}});
    auto bytes = client.readUntil([](const std::string&) { return false; });
    // readUntil leaves this false when it merely times out, so true means that the connection
    // ended.
    EXPECT_TRUE(client.peerClosed());
    bool complete = true;
    EXPECT_EQ(HttpsClient::chunks(bytes, &complete).size(), 2u);
    // The closing zero-length chunk must be missing, as that is what separates a drop from a
    // normal end.
    EXPECT_FALSE(complete);
}

TEST_F(FaultTest, WatchesEndCleanlyInsideAnEvent) {
    seedPod("default", "a");
    seedPod("default", "b");
    Fault fault;
    // One whole event is sent, then part of the next, and after that the chunked body is closed
    // properly. A client sees a valid HTTP answer whose last line is cut short.
    fault.endInsideEventAfter = 1;
    server.setFault("/api/v1/namespaces/default/pods", fault);
    HttpsClient client(server);
    client.send("GET", "/api/v1/namespaces/default/pods?watch=1", {{"Accept", "application/json"}});
    bool complete = false;
    auto bytes = client.readUntil([&](const std::string& raw) {
        HttpsClient::chunks(raw, &complete);
        return complete;
    });
    ASSERT_TRUE(complete);
    auto chunks = HttpsClient::chunks(bytes, &complete);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].back(), '\n');
    EXPECT_EQ(boost::json::parse(chunks[0]).at("object").at("metadata").at("name"), "a");
    EXPECT_EQ(chunks[1].find('\n'), std::string::npos); // half of b's line, without its end
    EXPECT_FALSE(chunks[1].empty());
}

// Several faults can share a path when they differ in scope or query. The cases show which one
// wins for a given request.
TEST_F(FaultTest, AFaultCanTargetTheWatchOrTheListOfOneResourceOrOneQuery) {
    seedPod("default", "a", R"({"app":"web"})");
    Fault watchOnly = Fault::withStatus(500, "watch");
    watchOnly.scope = FaultScope::watch;
    server.setFault("/api/v1/namespaces/default/pods", watchOnly);
    Fault listOnly = Fault::withStatus(503, "list");
    listOnly.scope = FaultScope::list;
    server.setFault("/api/v1/namespaces/default/pods", listOnly);
    Fault oneQuery = Fault::withStatus(403, "query");
    oneQuery.query = {{"labelSelector", "app=web"}};
    server.setFault("/api/v1/namespaces/default/pods", oneQuery);
    // A matching query beats the scopes: with app=web both the list and the watch give 403. Values
    // are compared after decoding, so app%3Dweb matches app=web. watch=false counts as a list, and
    // a single pod or another namespace lies outside the path and is answered normally.
    struct Case {
        const char* target;
        int status;
    } cases[] = {
        {"/api/v1/namespaces/default/pods", 503},
        {"/api/v1/namespaces/default/pods?watch=1", 500},
        {"/api/v1/namespaces/default/pods?watch=true&timeoutSeconds=1", 500},
        {"/api/v1/namespaces/default/pods?watch=false", 503},
        {"/api/v1/namespaces/default/pods?labelSelector=app%3Dweb", 403},
        {"/api/v1/namespaces/default/pods?labelSelector=app%3Dweb&watch=1", 403},
        {"/api/v1/namespaces/default/pods?labelSelector=app%3Dapi", 503},
        {"/api/v1/namespaces/default/pods/a", 200},
        {"/api/v1/namespaces/other/pods", 200},
    };
    for (const auto& c : cases) EXPECT_EQ(get(c.target).status, c.status) << c.target;
    // Setting the same path and scope again replaces that fault only.
    server.setFault("/api/v1/namespaces/default/pods", Fault::withStatus(404, "again"));
    Fault listAgain = Fault::withStatus(429, "list again");
    listAgain.scope = FaultScope::list;
    server.setFault("/api/v1/namespaces/default/pods", listAgain);
    // The list and watch faults still answer their own requests, and the unscoped 404 is left for
    // the rest, shown here by DELETE.
    EXPECT_EQ(get("/api/v1/namespaces/default/pods").status, 429);
    EXPECT_EQ(get("/api/v1/namespaces/default/pods?watch=1").status, 500);
    EXPECT_EQ(call("DELETE", "/api/v1/namespaces/default/pods").status, 404);
    // Clearing by path removes the faults of every scope set on it.
    server.clearFault("/api/v1/namespaces/default/pods");
    EXPECT_EQ(get("/api/v1/namespaces/default/pods").status, 200);
}

TEST_F(FaultTest, AWatchWhoseClientReadsTooSlowlyEndsCleanlyOnceItsBacklogIsFull) {
    seedPod("default", "a");
    server.setWatchBacklogLimit(20);
    HttpsClient slow(server);
    // Starting from the current version leaves out the seeded pod, so the events received come
    // from the changes below.
    slow.send("GET", "/api/v1/namespaces/default/pods?watch=1&resourceVersion=" + std::to_string(server.resourceVersion()),
              {{"Accept", "application/json"}});
    // The watch must be registered before the first change, or early changes could be missed.
    ASSERT_TRUE(waitUntil([&] { return server.openWatches() == 1; }));
    // Large changes fill the socket buffers, so that the rest wait in the backlog while the client reads nothing.
    const std::size_t changes = 600;
    // 600 changes of 64 KiB come to about 37 MiB, meant to be far more than the socket buffers
    // take.
    std::string padding(64 * 1024, 'p');
    for (std::size_t i = 0; i < changes; ++i)
        server.modify({{"", "pods"}, "default", "a"}, [&](boost::json::object& pod) {
            // The number at the end makes every annotation differ from the one before, so each
            // call is a real change.
            pod["metadata"].as_object()["annotations"] = boost::json::object{{"pad", padding + std::to_string(i)}};
        });
    bool complete = false;
    // This is the first read on the slow connection. It stops at the closing chunk, which a
    // dropped connection would not deliver.
    auto bytes = slow.readUntil([&](const std::string& raw) {
        HttpsClient::chunks(raw, &complete);
        return complete;
    }, std::chrono::seconds(60));
    ASSERT_TRUE(complete) << "the watch did not end";
    auto events = HttpsClient::chunks(bytes, &complete);
    // Fewer events than changes proves that the watch was ended early and did not simply deliver
    // everything.
    EXPECT_LT(events.size(), changes);
    // What did arrive is whole and in order: the watch ended between events, not inside one.
    long long last = 0;
    for (const auto& event : events) {
        auto version = std::stoll(std::string(boost::json::parse(event).at("object").at("metadata").at("resourceVersion").as_string()));
        // Versions must rise strictly, so a repeated or reordered event fails here.
        EXPECT_GT(version, last);
        last = version;
    }
    ASSERT_TRUE(waitUntil([&] { return server.openWatches() == 0; }));
    // A new watch is served as usual.
    server.setWatchBacklogLimit(0);
    HttpsClient again(server);
    // Without a resourceVersion the watch begins with the existing objects, so the one pod gives
    // one event.
    again.send("GET", "/api/v1/namespaces/default/pods?watch=1", {{"Accept", "application/json"}});
    auto replay = again.readUntil([](const std::string& raw) { return !HttpsClient::chunks(raw).empty(); });
    EXPECT_EQ(HttpsClient::chunks(replay).size(), 1u);
}

TEST_F(FaultTest, RefusedConnectionsComeBackOnTheSamePort) {
    auto port = server.port();
    server.refuseConnections(true);
    bool refused = false;
    // Refusal need not take effect at once, so a request that still succeeds is followed by a
    // short pause and another try. Any exception from connecting or reading counts as refused.
    for (int i = 0; i < 200 && !refused; ++i) {
        try {
            HttpsClient(server).request("GET", "/version");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } catch (const std::exception&) {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
    server.refuseConnections(false);
    bool back = false;
    for (int i = 0; i < 200 && !back; ++i) {
        try {
            // An exception means that the server isn't listening yet, and the loop tries again
            // after 10 ms.
            back = HttpsClient(server).request("GET", "/version").status == 200;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(server.port(), port);
}

TEST_F(FaultTest, RequestsAreRecordedWithQueryAndHeaders) {
    // Earlier entries are removed so that the log holds exactly the one request made here.
    server.clearRequests();
    HttpsClient client(server);
    client.request("GET", "/api/v1/pods?limit=5&labelSelector=app%3Dweb", {}, {{"Accept", "application/json"}, {"X-Probe", "1"}});
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/v1/pods");
    // The raw query keeps its percent encoding, while the parsed map holds decoded values. Header
    // names are looked up in lower case, although X-Probe was sent.
    EXPECT_EQ(requests[0].rawQuery, "limit=5&labelSelector=app%3Dweb");
    EXPECT_EQ(requests[0].query.at("labelSelector"), "app=web");
    EXPECT_EQ(requests[0].headers.at("x-probe"), "1");
    EXPECT_EQ(requests[0].user, "kubetest-token");
}

}  // namespace
}  // namespace kubetest::testing
