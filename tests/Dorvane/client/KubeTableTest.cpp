#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/JSONDecoding.h"
#include "Dorvane/client/KubeTable.h"
#include "Dorvane/client/TableWatchEvent.h"
#include "tests/Platform/kube/models/FixtureBody.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

using namespace dorvane::client;
using dorvane::kube::testing::fixtureText;

namespace {

// The body of a recorded HTTP/1.1 response with chunked transfer coding.
std::string dechunkedBody(const std::string& message)
{
    std::size_t at = message.find("\r\n\r\n") + 4;
    std::string body;
    for (;;) {
        const auto lineEnd = message.find("\r\n", at);
        const auto size = std::stoul(message.substr(at, lineEnd - at), nullptr, 16);
        if (size == 0)
            return body;
        body += message.substr(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

std::string failure(std::string_view text)
{
    try {
        TableWatchEvent::decodeLine(text);
    } catch (const DecodingError& e) {
        return e.debugDescription() + " @" + e.path();
    }
    return "decoded";
}

// A Table of pods as the server writes it, with the recorded column definitions.
std::string podTable(int rows)
{
    auto columns = boost::json::parse(fixtureText("table/printer-columns.json")).as_object().at("/pods");
    boost::json::array items;
    for (int i = 0; i < rows; ++i)
        items.push_back(boost::json::parse(R"({"cells":["web-)" + std::to_string(i) +
                                           R"(","1/1","Running","0","5d","10.0.0.1","node-a","<none>","<none>"],
            "object":{"kind":"PartialObjectMetadata","apiVersion":"meta.k8s.io/v1","metadata":{"name":"web-)" +
                                           std::to_string(i) + R"(","namespace":"shop","uid":"u)" + std::to_string(i) +
                                           R"(","resourceVersion":"17","creationTimestamp":"2024-09-18T14:06:40Z"}}})"));
    boost::json::object table{{"kind", "Table"},
                              {"apiVersion", "meta.k8s.io/v1"},
                              {"metadata", {{"resourceVersion", "42"}, {"continue", "tok"}}},
                              {"columnDefinitions", columns},
                              {"rows", items}};
    return boost::json::serialize(table);
}
} // namespace

TEST(KubeTable, DecodesAPodTableWithTheRecordedColumns)
{
    const auto table = KubeTable::fromJSON(json::parseDocument(podTable(2)));
    ASSERT_TRUE(table.metadata && table.columnDefinitions && table.rows);
    EXPECT_EQ(table.metadata->resourceVersion, "42");
    EXPECT_EQ(table.metadata->continueToken, "tok");
    const auto& columns = *table.columnDefinitions;
    ASSERT_GE(columns.size(), 5u);
    EXPECT_EQ(columns[0].name, "Name");
    EXPECT_EQ(columns[0].format, "name");
    // Real servers type these as strings, not as numbers or dates.
    EXPECT_EQ(columns[3].name, "Restarts");
    EXPECT_EQ(columns[3].type, "string");
    EXPECT_EQ(columns[4].name, "Age");
    EXPECT_EQ(columns[4].type, "string");
    EXPECT_EQ(columns[5].priority, 1);
    ASSERT_EQ(table.rows->size(), 2u);
    const auto& row = (*table.rows)[1];
    EXPECT_EQ(row.cells[0], JSONValue("web-1"));
    ASSERT_TRUE(row.object && row.object->metadata);
    EXPECT_EQ(row.object->metadata->uid, "u1");
    EXPECT_TRUE(row.object->metadata->creationTimestamp.has_value());
}

TEST(KubeTable, EveryRecordedColumnListDecodes)
{
    const auto all = boost::json::parse(fixtureText("table/printer-columns.json")).as_object();
    for (const auto& [resource, columns] : all) {
        boost::json::object table{{"columnDefinitions", columns}};
        EXPECT_NO_THROW(KubeTable::fromJSON(table)) << resource;
    }
}

TEST(KubeTable, PresenceRules)
{
    const auto empty = KubeTable::fromJSON(json::parseDocument(R"({"kind":"Table","rows":[]})"));
    EXPECT_FALSE(empty.columnDefinitions.has_value());
    ASSERT_TRUE(empty.rows.has_value());
    EXPECT_TRUE(empty.rows->empty());
    const auto withoutObject = KubeTable::fromJSON(json::parseDocument(R"({"rows":[{"cells":[1,null]}]})"));
    EXPECT_FALSE((*withoutObject.rows)[0].object.has_value());
    const auto nullPriority =
        KubeTable::fromJSON(json::parseDocument(R"({"columnDefinitions":[{"name":"A","type":"string","priority":null}]})"));
    EXPECT_FALSE((*nullPriority.columnDefinitions)[0].priority.has_value());
    EXPECT_THROW(KubeTable::fromJSON(json::parseDocument(R"({"rows":[{"object":{}}]})")), DecodingError);
    EXPECT_THROW(KubeTable::fromJSON(json::parseDocument(R"({"columnDefinitions":[{"name":"A"}]})")), DecodingError);
    EXPECT_THROW(KubeTable::fromJSON(json::parseDocument(R"({"rows":[{"cells":"x"}]})")), DecodingError);
    // A wrong-typed date inside a row's metadata fails the table, never a crash.
    try {
        KubeTable::fromJSON(json::parseDocument(
            R"({"rows":[{"cells":[],"object":{"metadata":{"creationTimestamp":"yesterday"}}}]})"));
        FAIL() << "decoded";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.debugDescription(), "Expected ISO8601 date, got yesterday");
    }
}

TEST(KubeTable, ColumnsDifferingOnlyInDescriptionAreUnequal)
{
    TableColumnDefinition a{"Name", "string", "name", "one", 0};
    auto b = a;
    b.description = "two";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.hash(), TableColumnDefinition(a).hash());
}

TEST(TableWatchEvent, DecodesEachKind)
{
    const auto added = TableWatchEvent::decodeLine(
        R"({"type":"ADDED","object":{"columnDefinitions":[{"name":"Name","type":"string"},{"name":"Age","type":"string"}],
            "rows":[{"cells":["a","1d"]}]}})");
    EXPECT_EQ(added.kind, TableWatchEvent::Kind::added);
    EXPECT_EQ(added.table->columnDefinitions->size(), 2u);
    EXPECT_EQ(added.table->rows->size(), 1u);
    EXPECT_FALSE(added.status.has_value());

    const auto gone = TableWatchEvent::decodeLine(
        R"({"type":"ERROR","object":{"kind":"Status","code":410,"message":"too old resource version"}})");
    EXPECT_EQ(gone.kind, TableWatchEvent::Kind::error);
    EXPECT_EQ(gone.status->code, 410);
    EXPECT_EQ(gone.status->message, "too old resource version");
    EXPECT_FALSE(gone.table.has_value());

    const auto bookmark =
        TableWatchEvent::decodeLine(R"({"type":"BOOKMARK","object":{"kind":"Table","metadata":{"resourceVersion":"99"}}})");
    EXPECT_EQ(bookmark.kind, TableWatchEvent::Kind::bookmark);
    EXPECT_EQ(bookmark.table->metadata->resourceVersion, "99");
    EXPECT_FALSE(bookmark.table->rows.has_value());
}

TEST(TableWatchEvent, RejectsUnknownTypesAndMissingObjects)
{
    EXPECT_EQ(failure(R"({"type":"added","object":{}})"), "Unknown watch event type added @type");
    EXPECT_NE(failure(R"({"type":"ADDED"})"), "decoded");
    EXPECT_NE(failure(R"({"object":{}})"), "decoded");
    EXPECT_NE(failure(R"({"type":"ADDED","object":{"rows":[{"cells":[1)"), "decoded");
}

TEST(TableWatchEvent, DecodesTheRecordedWatchLines)
{
    const auto body = dechunkedBody(fixtureText("watch/golden-watch-response-bookmark.http"));
    std::vector<TableWatchEvent> events;
    std::size_t start = 0;
    for (auto end = body.find('\n'); end != std::string::npos; start = end + 1, end = body.find('\n', start))
        if (end > start)
            events.push_back(TableWatchEvent::decodeLine(std::string_view(body).substr(start, end - start)));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, TableWatchEvent::Kind::added);
    EXPECT_EQ(events[0].table->metadata->resourceVersion, "217");
    EXPECT_EQ(events[1].kind, TableWatchEvent::Kind::bookmark);
    EXPECT_EQ(events[1].table->metadata->resourceVersion, "964");
}

TEST(JSONValueFixtures, RecordedResponsesRoundTripToTheSameDocument)
{
    for (const char* name : {"http/golden-list-response.http", "http/golden-get-response.http"}) {
        const auto message = fixtureText(name);
        const auto body = message.substr(message.find("\r\n\r\n") + 4);
        const auto value = JSONValue::parse(body);
        EXPECT_EQ(JSONValue::parse(value.serialized()), value) << name;
        EXPECT_EQ(boost::json::parse(value.serialized()), boost::json::parse(body)) << name;
    }
}
