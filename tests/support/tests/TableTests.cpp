/*
 * Asks the test API server for lists and single objects with an Accept header that requests a
 * Table, then checks the column definitions, the row cells and the object attached to a row. The
 * fixture tests seed objects first and parse the HTTP reply, with built-in columns compared
 * against a recorded JSON file instead of literals here. The duration and pod printer tests need
 * no server: they call the functions directly and pass in the time where ages matter. The last
 * test starts its own server with generated pods and compares one whole list with the same list
 * read page by page.
 */
#include "tests/support/tests/ServerFixture.h"

#include "tests/support/HumanDuration.h"
#include "tests/support/Json.h"
#include "tests/support/TablePrinters.h"

#include "tests/Platform/kube/models/FixtureBody.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace kubetest::testing {
namespace {

class TableTest : public ServerFixture {};

// Keys are the API group, a slash and the plural, so the core group gives "/pods" and the apps
// group "apps/deployments". The file is parsed again on each call, and as_object throws if its top
// level is not an object.
boost::json::object recordedColumns() {
    return boost::json::parse(dorvane::kube::testing::fixtureText("table/printer-columns.json")).as_object();
}

TEST_F(TableTest, PodTableHasTheRecordedColumnsAndFilledCells) {
    // The two containers are made to disagree so that the cells must be computed: one of two is
    // ready, restarts are 2 + 1 = 3, and the waiting container's reason has to win over the phase
    // Running.
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web-0","namespace":"default"},
      "spec":{"nodeName":"node-a","containers":[{"name":"a"},{"name":"b"}]},
      "status":{"phase":"Running","podIPs":[{"ip":"10.0.0.7"}],
        "conditions":[{"type":"Ready","status":"True"}],
        "containerStatuses":[
          {"name":"a","ready":true,"restartCount":2,"state":{"running":{}}},
          {"name":"b","ready":false,"restartCount":1,"state":{"waiting":{"reason":"CrashLoopBackOff"}}}]}})").as_object());
    // Plain JSON is offered after the Table form, so the content type checked below shows that the
    // Table entry was the one chosen.
    auto reply = get("/api/v1/namespaces/default/pods", table() + ",application/json");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-type"), "application/json;as=Table;v=v1;g=meta.k8s.io");
    auto document = parse(reply.body);
    EXPECT_EQ(document.at("kind"), "Table");
    EXPECT_EQ(document.at("apiVersion"), "meta.k8s.io/v1");
    // The whole array is compared, so the order, types, descriptions and priorities of the columns
    // count as well as their names.
    EXPECT_EQ(document.at("columnDefinitions"), recordedColumns().at("/pods"));
    const auto& row = document.at("rows").at(0).as_object();
    const auto& cells = row.at("cells").as_array();
    EXPECT_EQ(cells.at(0), "web-0");
    EXPECT_EQ(cells.at(1), "1/2");
    EXPECT_EQ(cells.at(2), "CrashLoopBackOff");
    EXPECT_EQ(cells.at(3), "3");
    // Only the type of the age cell is checked, because its text can depend on the clock.
    EXPECT_TRUE(cells.at(4).is_string());
    EXPECT_EQ(cells.at(5), "10.0.0.7");
    EXPECT_EQ(cells.at(6), "node-a");
    // The pod has neither a nominated node nor readiness gates, and such absent values are printed
    // as a placeholder instead of an empty string.
    EXPECT_EQ(cells.at(7), "<none>");
    EXPECT_EQ(cells.at(8), "<none>");
    // Without an includeObject parameter the row carries the object's metadata only, not the full
    // Pod.
    EXPECT_EQ(row.at("object").at("kind"), "PartialObjectMetadata");
    EXPECT_EQ(row.at("object").at("metadata").at("name"), "web-0");
    // Go's encoder escapes angle brackets.
    EXPECT_NE(reply.body.find("\\u003cnone\\u003e"), std::string::npos);
}

TEST_F(TableTest, IncludeObjectChoosesTheRowObject) {
    seedPod("default", "p");
    // None still leaves the "object" member in the row, with the value null; at() would throw if
    // it were dropped.
    auto none = parse(get("/api/v1/namespaces/default/pods?includeObject=None", table()).body);
    EXPECT_TRUE(none.at("rows").at(0).at("object").is_null());
    auto full = parse(get("/api/v1/namespaces/default/pods?includeObject=Object", table()).body);
    EXPECT_EQ(full.at("rows").at(0).at("object").at("kind"), "Pod");
    EXPECT_TRUE(full.at("rows").at(0).at("object").as_object().contains("spec"));
    // An unknown value is refused with 400 and does not fall back to the metadata default.
    auto bad = get("/api/v1/namespaces/default/pods?includeObject=Everything", table());
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(parse(bad.body).at("message"),
              "Unable to convert to Table as requested: includeObject: Invalid value: \"Everything\": must be "
              "'Metadata', 'Object', 'None', or empty");
}

TEST_F(TableTest, KubectlsAcceptListFallsBackThroughTableVersions) {
    seedPod("default", "p");
    // The order of the list decides: v1beta1 stands before v1, so the reply is in v1beta1. A
    // single object is turned into a Table just as a list is.
    auto reply = get("/api/v1/namespaces/default/pods/p",
                     "application/json;as=Table;v=v1beta1;g=meta.k8s.io,application/json;as=Table;v=v1;g=meta.k8s.io,application/json");
    EXPECT_EQ(parse(reply.body).at("apiVersion"), "meta.k8s.io/v1beta1");
    // No Foo form can be served, so that entry is passed over without an error and the next one,
    // plain JSON, gives the Pod itself.
    auto plain = get("/api/v1/namespaces/default/pods/p", "application/json;as=Foo;v=v1;g=meta.k8s.io,application/json");
    EXPECT_EQ(parse(plain.body).at("kind"), "Pod");
}

TEST_F(TableTest, EveryBuiltInKindAnswersItsRecordedColumns) {
    auto recorded = recordedColumns();
    struct Case {
        std::string path, key;
    };
    // The test seeds nothing, so the column definitions must be right whether or not a list has
    // rows. The path is added to the failure text because one assertion serves all the kinds.
    for (const auto& [path, key] : std::vector<Case>{{"/api/v1/nodes", "/nodes"},
                                                     {"/api/v1/namespaces", "/namespaces"},
                                                     {"/api/v1/services", "/services"},
                                                     {"/api/v1/events", "/events"},
                                                     {"/api/v1/configmaps", "/configmaps"},
                                                     {"/apis/apps/v1/deployments", "apps/deployments"},
                                                     {"/apis/batch/v1/cronjobs", "batch/cronjobs"},
                                                     {"/apis/networking.k8s.io/v1/ingresses", "networking.k8s.io/ingresses"},
                                                     {"/apis/rbac.authorization.k8s.io/v1/roles", "rbac.authorization.k8s.io/roles"},
                                                     {"/apis/coordination.k8s.io/v1/leases", "coordination.k8s.io/leases"}}) {
        auto document = parse(get(path, table()).body);
        EXPECT_EQ(document.at("columnDefinitions"), recorded.at(key)) << path;
    }
    // The generic convertor never makes rows for an empty list; printers make an empty array.
    EXPECT_TRUE(parse(get("/apis/rbac.authorization.k8s.io/v1/roles", table()).body).at("rows").is_null());
    EXPECT_TRUE(parse(get("/apis/apps/v1/deployments", table()).body).at("rows").is_array());
}

TEST_F(TableTest, CustomResourcesUsePrinterColumnsOrTheDefaultAge) {
    // Version v1 declares three printer columns and v2 none, so the one Widget seeded below can
    // show both the declared and the default layout. The last column uses a JSONPath filter, which
    // has to pick a condition by its type.
    server.seed(boost::json::parse(R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",
        "metadata":{"name":"widgets.example.com"},"spec":{"group":"example.com","scope":"Namespaced",
        "names":{"plural":"widgets","singular":"widget","kind":"Widget"},
        "versions":[{"name":"v1","served":true,"storage":true,"additionalPrinterColumns":[
          {"name":"Size","type":"string","jsonPath":".spec.size"},
          {"name":"Count","type":"integer","jsonPath":".spec.count","priority":1},
          {"name":"Ready","type":"boolean","jsonPath":".status.conditions[?(@.type==\"Ready\")].status"}]},
          {"name":"v2","served":true,"storage":false}]}})").as_object());
    // The fractional count and the missing status are deliberate: they exercise the conversion to
    // an integer column and a path that finds nothing.
    server.seed(boost::json::parse(R"({"apiVersion":"example.com/v1","kind":"Widget","metadata":{"name":"w","namespace":"default"},
        "spec":{"size":"big","count":3.9}})").as_object());
    auto v1 = parse(get("/apis/example.com/v1/namespaces/default/widgets", table()).body);
    const auto& columns = v1.at("columnDefinitions").as_array();
    // Name is put before the three declared columns, which makes four; no Age column is added once
    // columns are declared.
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns.at(0).at("name"), "Name");
    EXPECT_EQ(columns.at(2).at("priority"), 1);
    // The column declares no description, so one is built from its JSONPath.
    EXPECT_EQ(columns.at(3).at("description"),
              "Custom resource definition column (in JSONPath format): .status.conditions[?(@.type==\"Ready\")].status");
    const auto& cells = v1.at("rows").at(0).at("cells").as_array();
    EXPECT_EQ(cells.at(1), "big");
    // An integer column cuts the fraction off: 3.9 becomes 3, not 4.
    EXPECT_EQ(cells.at(2), 3);
    // A path without a result gives null here, unlike the placeholder text in the pod's cells.
    EXPECT_TRUE(cells.at(3).is_null());
    auto v2 = parse(get("/apis/example.com/v2/namespaces/default/widgets", table()).body);
    // With no declared columns, Age follows Name at index 1.
    EXPECT_EQ(v2.at("columnDefinitions").at(1).at("name"), "Age");
    EXPECT_EQ(v2.at("columnDefinitions").at(1).at("type"), "date");
}

TEST(HumanDuration, WritesAgesAsTheServerDoes) {
    struct Case {
        long long seconds;
        const char* text;
    };
    // The values sit on both sides of each change of format. Seconds alone run up to 119, minutes
    // with seconds up to 599, and whole minutes up to 10799 (179m). Hours then keep their minutes,
    // as 11520 = 3 × 3600 + 12 × 60 gives 3h12m, until from 8h on they stand alone. Days with
    // hours start at 48 hours, and years count 365 days, so 731 days give 2y1d. A zero second part
    // is left out, and -1 still counts as zero while -2 is invalid.
    for (const auto& [seconds, text] : std::vector<Case>{{-2, "<invalid>"}, {-1, "0s"}, {0, "0s"}, {119, "119s"},
                                                         {120, "2m"}, {125, "2m5s"}, {599, "9m59s"}, {600, "10m"},
                                                         {10799, "179m"}, {10800, "3h"}, {11520, "3h12m"},
                                                         {28800, "8h"}, {172799, "47h"}, {172800, "2d"},
                                                         {180000, "2d2h"}, {691200, "8d"}, {63072000, "2y"},
                                                         {63158400, "2y1d"}, {252288000, "8y"}})
        EXPECT_EQ(humanDuration(std::chrono::seconds(seconds)), text) << seconds;
}

// The status is not simply the phase: container states and deletion can replace it. A running pod
// with a deletion timestamp becomes Terminating, but with the reason NodeLost it becomes Unknown.
// A terminated container without a reason is named by its signal, 9, before its exit code, 137.
TEST(PodPrinter, StatusFollowsTheServersOrderOfRules) {
    struct Case {
        const char* pod;
        const char* status;
        const char* ready;
    };
    auto now = std::chrono::system_clock::now();
    // Init:1/2 means that one of two init containers has ended with exit code 0 and the second is
    // still running. An init container with restartPolicy Always keeps running beside the others
    // and counts in the ready cell, so one of these plus one normal container gives 2/2, while a
    // plain init container is not counted.
    for (const auto& [pod, status, ready] : std::vector<Case>{
             {R"({"status":{"phase":"Pending"}})", "Pending", "0/0"},
             {R"({"spec":{"initContainers":[{"name":"i"}],"containers":[{"name":"c"}]},"status":{"phase":"Pending",
                 "initContainerStatuses":[{"name":"i","state":{"terminated":{"exitCode":1,"reason":"Error"}}}]}})",
              "Init:Error", "0/1"},
             {R"({"spec":{"initContainers":[{"name":"i"},{"name":"j"}],"containers":[{"name":"c"}]},"status":{"phase":"Pending",
                 "initContainerStatuses":[{"name":"i","state":{"terminated":{"exitCode":0}}},{"name":"j","state":{"running":{}}}]}})",
              "Init:1/2", "0/1"},
             {R"({"spec":{"initContainers":[{"name":"s","restartPolicy":"Always"}],"containers":[{"name":"c"}]},
                 "status":{"phase":"Running","conditions":[{"type":"Initialized","status":"True"}],
                 "initContainerStatuses":[{"name":"s","started":true,"ready":true,"state":{"running":{}}}],
                 "containerStatuses":[{"name":"c","ready":true,"state":{"running":{}}}]}})",
              "Running", "2/2"},
             {R"({"spec":{"containers":[{"name":"c"}]},"status":{"phase":"Running",
                 "containerStatuses":[{"name":"c","state":{"terminated":{"exitCode":137,"signal":9}}}]}})",
              "Signal:9", "0/1"},
             {R"({"metadata":{"deletionTimestamp":"2024-01-01T00:00:00Z"},"spec":{"containers":[{"name":"c"}]},
                 "status":{"phase":"Running","containerStatuses":[{"name":"c","ready":true,"state":{"running":{}}}]}})",
              "Terminating", "1/1"},
             {R"({"metadata":{"deletionTimestamp":"2024-01-01T00:00:00Z"},"status":{"phase":"Running","reason":"NodeLost"}})",
              "Unknown", "0/0"},
             {R"({"status":{"phase":"Pending","conditions":[{"type":"PodScheduled","status":"False","reason":"SchedulingGated"}]}})",
              "SchedulingGated", "0/0"},
         }) {
        // The printer must cope with sparse objects: the first case has neither metadata nor spec
        // and still yields 0/0.
        auto row = printPod(boost::json::parse(pod).as_object(), now);
        EXPECT_EQ(row.cells.at(2), status) << pod;
        EXPECT_EQ(row.cells.at(1), ready) << pod;
    }
}

TEST(PodPrinter, RestartsNameTheLastTerminationAndFinishedPodsGetACondition) {
    auto now = std::chrono::system_clock::now();
    // The end time is derived from the same now that is passed to the printer, so the age is five
    // minutes however slowly the test runs.
    std::string finished = json::timestamp(now - std::chrono::minutes(5));
    auto row = printPod(boost::json::parse(R"({"spec":{"containers":[{"name":"c"}]},"status":{"phase":"Succeeded",
        "containerStatuses":[{"name":"c","restartCount":3,"lastState":{"terminated":{"finishedAt":")" + finished +
                                           R"("}},"state":{"terminated":{"exitCode":0,"reason":"Completed"}}}]}})")
                            .as_object(),
                        now);
    // The age comes from lastState, the run before the latest restart, while the status cell comes
    // from the current state.
    EXPECT_EQ(row.cells.at(3), "3 (5m ago)");
    EXPECT_EQ(row.cells.at(2), "Completed");
    // Stops the test if no conditions were set, because the next line dereferences them.
    ASSERT_TRUE(row.conditions);
    EXPECT_EQ(row.conditions->at(0).at("message"), "The pod has completed successfully.");
}

// A list large enough to be printed in parts (and written after its head): every row once, whole,
// in the order small pages give them.
TEST(TableList, ALargeTableHasEveryRowOnceInPageOrder) {
    // The last argument makes the server generate 6000 pods, the number checked at the end.
    TestApiServer server({0, 2, "pods:6000"});
    HttpsClient client(server);
    const std::string accept = "application/json;as=Table;v=v1;g=meta.k8s.io";
    // Besides collecting names, this checks that the first cell of a row names the same pod as the
    // object beside it, which would reveal cells and objects that had slipped out of step.
    auto rowNames = [](const boost::json::object& table) {
        std::vector<std::string> names;
        for (const auto& row : table.at("rows").as_array()) {
            const auto& name = row.at("object").at("metadata").at("name");
            EXPECT_EQ(row.at("cells").at(0), name);
            names.emplace_back(name.as_string());
        }
        return names;
    };
    auto whole = client.get("/api/v1/pods", accept);
    ASSERT_EQ(whole.status, 200);
    // Guards the test's own premise: a body of 1 MiB or less might be too small to exercise
    // printing in parts.
    ASSERT_GT(whole.body.size(), std::size_t(1024 * 1024));
    auto all = rowNames(boost::json::parse(whole.body).as_object());

    std::vector<std::string> paged;
    std::string token;
    // The body runs before the test of the token because the first request has none. With 500 rows
    // a page, 6000 pods take twelve requests.
    do {
        std::string target = "/api/v1/pods?limit=500";
        if (!token.empty()) target += "&continue=";
        for (char c : token) {
            // Room for the percent sign, two hex digits and the terminating null: '=' becomes %3D.
            // The cast to unsigned char keeps a byte above 127 from being sign-extended into more
            // digits, and isalnum needs it too, since a negative argument is undefined.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            target += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string(escaped);
        }
        auto page = client.get(target, accept);
        ASSERT_EQ(page.status, 200) << page.body;
        auto table = boost::json::parse(page.body).as_object();
        for (auto& name : rowNames(table)) paged.push_back(std::move(name));
        // The last page may leave the member out or send it empty; both give an empty token, which
        // ends the loop.
        const auto* next = table.at("metadata").as_object().if_contains("continue");
        token = next ? std::string(next->as_string()) : std::string();
    } while (!token.empty());
    // The count is checked on its own because the two lists could agree and still both lack the
    // same pods. The comparison after it covers order, gaps and repeats between them.
    EXPECT_EQ(all.size(), 6000u);
    EXPECT_EQ(all, paged);
}

}  // namespace
}  // namespace kubetest::testing
