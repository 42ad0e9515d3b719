// Decoding the event stream's records: events, list pages and watch lines, with the one bad item
// of a page or a line skipped rather than failing it.
#include "Dorvane/events/EventWatchLine.h"
#include "Dorvane/events/FirehoseEvent.h"
#include "Dorvane/events/FirehoseSnapshot.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::events {
namespace {

// Turns JSON text into events, list pages and watch lines and compares the decoded fields, mostly
// through tables of cases that one loop runs and names on failure. Failure has two levels. An
// event decoded alone throws when it is malformed, while a page or a watch line catches that
// failure, leaves the event out and records the error. A page or line whose own structure is wrong
// still throws.
FirehoseEvent decodeEvent(const std::string& text) { return FirehoseEvent::fromJSON(boost::json::parse(text)); }

TEST(FirehoseEventTest, IdTimeAndFieldsAsTheyDecode)
{
    struct Case {
        const char* name;
        std::string json;
        std::string id;
        std::optional<std::string> time; // the effective time, ISO 8601; none for the distant past
    };
    // The first three cases fix the id: a uid that is present wins even when empty, otherwise
    // namespace and name are joined by a slash, which leaves a bare "/" when both are missing. The
    // others fix the order of the times: lastTimestamp, then eventTime, then the creation time. A
    // null time counts as absent.
    const std::vector<Case> cases = {
        {"empty metadata", R"({"metadata":{}})", "/", std::nullopt},
        {"an empty uid wins", R"({"metadata":{"uid":"","namespace":"shop","name":"web.1"}})", "", std::nullopt},
        {"namespace and name", R"({"metadata":{"namespace":"shop","name":"web.1"}})", "shop/web.1", std::nullopt},
        {"last wins", R"({"metadata":{"uid":"u","creationTimestamp":"2026-12-16T10:00:00Z"},
            "lastTimestamp":"2026-12-16T10:05:00Z","eventTime":"2026-12-16T10:09:00.123456Z"})",
         "u", "2026-12-16T10:05:00Z"},
        {"micro time", R"({"metadata":{"uid":"u"},"lastTimestamp":null,"eventTime":"2026-12-16T10:09:00.123456Z"})", "u",
         "2026-12-16T10:09:00.123456Z"},
        {"creation last", R"({"metadata":{"uid":"u","creationTimestamp":"2026-12-16T10:00:00Z"},"count":null})", "u",
         "2026-12-16T10:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto event = decodeEvent(c.json);
        EXPECT_EQ(event.id(), c.id) << c.name;
        // An event without any time decodes to the distantPast value rather than to an empty
        // optional, so the table's nullopt is translated before comparing.
        const auto expected = c.time ? *kube::parseIso8601(*c.time) : FirehoseEvent::distantPast;
        EXPECT_EQ(event.effectiveTime(), expected) << c.name;
    }
    // Unknown members are tolerated, and the count is the event's own 4, not the 2 inside series.
    const auto full = decodeEvent(R"({"metadata":{"uid":"u"},"type":"Warning","reason":"BackOff","count":4,
        "involvedObject":{"kind":"Pod","name":"web-0","namespace":"shop","apiVersion":"v1","fieldPath":"x"},
        "source":{"component":"kubelet","host":"node-1"},"series":{"count":2},"unknown":[1]})");
    EXPECT_EQ(full.count, 4);
    EXPECT_EQ(full.involvedObject->kind, "Pod");
    EXPECT_EQ(full.source->host, "node-1");
}

TEST(FirehoseEventTest, AMalformedEventFails)
{
    // In turn: metadata absent, metadata null, a number sent as a string, a date without a time, a
    // source that is not an object, and an array in place of the event.
    for (const char* bad : {R"({})", R"({"metadata":null})", R"({"metadata":{},"count":"3"})",
                            R"({"metadata":{},"lastTimestamp":"2026-12-16"})", R"({"metadata":{},"source":"kubelet"})",
                            R"([])"})
        EXPECT_ANY_THROW(decodeEvent(bad)) << bad;
    // The loop above already requires this input to throw, so this block looks only at the
    // message, which must quote the rejected value.
    try {
        decodeEvent(R"({"metadata":{},"lastTimestamp":"2026-12-16"})");
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Expected ISO8601 date, got 2026-12-16"), std::string::npos)
            << error.what();
    }
}

TEST(FirehoseEventTest, DerivedTexts)
{
    struct Case {
        const char* json;
        std::string label;
        std::optional<std::string> source;
        std::optional<std::string> ns;
    };
    // A missing kind or name becomes "?". An empty source component still counts as given: the
    // Node case yields no source text although reportingComponent is "k3s". Only when the
    // component is absent does reportingComponent step in, and it then takes the source's host, as
    // in "k3s on h". The Node case also shows that the namespace comes from the metadata when the
    // object has none.
    const std::vector<Case> cases = {
        {R"({"metadata":{"namespace":"shop"},"involvedObject":{"kind":"Pod","name":"web-0","namespace":"shop"},
            "source":{"component":"kubelet","host":"node-1"}})", "pod/web-0", "kubelet on node-1", "shop"},
        {R"({"metadata":{"namespace":"default"},"involvedObject":{"kind":"Node","name":"n1"},
            "source":{"component":"","host":"n1"},"reportingComponent":"k3s"})", "node/n1", std::nullopt, "default"},
        {R"({"metadata":{},"reportingComponent":"default-scheduler"})", "?/?", "default-scheduler", std::nullopt},
        {R"({"metadata":{},"involvedObject":{"name":"x"},"source":{"host":"h"},"reportingComponent":"k3s"})", "?/x",
         "k3s on h", std::nullopt},
        {R"({"metadata":{},"involvedObject":{"kind":"Deployment"},"source":{"component":"deployment-controller"}})",
         "deployment/?", "deployment-controller", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto event = decodeEvent(c.json);
        EXPECT_EQ(event.objectLabel(), c.label) << c.json;
        EXPECT_EQ(event.sourceText(), c.source) << c.json;
        EXPECT_EQ(event.eventNamespace(), c.ns) << c.json;
    }
}

TEST(FirehoseSnapshotTest, APageKeepsWhatDecodesAndCountsTheRest)
{
    // Of the four items the second has a count of the wrong type and the third has null metadata.
    // So "a" and "c" remain, in their order, and two are counted as skipped.
    const auto page = FirehoseSnapshot::fromJSON(boost::json::parse(R"({"metadata":{"resourceVersion":"42","continue":"t"},
        "items":[{"metadata":{"uid":"a"}},{"metadata":{"uid":"b"},"count":"3"},{"metadata":null},{"metadata":{"uid":"c"}}]})"));
    ASSERT_TRUE(page.items);
    ASSERT_EQ(page.items->size(), 2u);
    EXPECT_EQ((*page.items)[1]->id(), "c");
    EXPECT_EQ(page.skippedItems, 2u);
    EXPECT_FALSE(page.firstSkipError.empty());
    EXPECT_EQ(page.metadata->resourceVersion, "42");
    EXPECT_EQ(page.metadata->continueToken, "t");

    // An absent member is allowed and leaves its optional empty; a member of the wrong type fails
    // the whole page, as the last two lines show.
    const auto bare = FirehoseSnapshot::fromJSON(boost::json::parse("{}"));
    EXPECT_FALSE(bare.items);
    EXPECT_FALSE(bare.metadata);
    EXPECT_ANY_THROW(FirehoseSnapshot::fromJSON(boost::json::parse(R"({"items":{}})")));
    EXPECT_ANY_THROW(FirehoseSnapshot::fromJSON(boost::json::parse(R"({"metadata":{"resourceVersion":7}})")));
}

TEST(EventWatchLineTest, TypesEventsAndStatusCodes)
{
    struct Case {
        const char* line;
        std::string type;
        bool event;
        // The code is read leniently: the string "410" gives 410 and true gives 1, but a negative
        // or fractional number gives none rather than failing the line.
        std::optional<std::uint64_t> code;
        // The default lets a case leave this out unless its event is expected to be skipped.
        bool skipped = false;
    };
    // The type is matched by exact case, so "added" is passed through without an event. The object
    // of a BOOKMARK is not decoded as an event, which is why its odd metadata raises no skip
    // error. An ERROR line yields at most a status code.
    const std::vector<Case> cases = {
        {R"({"type":"ADDED","object":{"metadata":{"uid":"a"}}})", "ADDED", true, std::nullopt},
        {R"({"type":"DELETED","object":{"metadata":{"uid":"a"}}})", "DELETED", true, std::nullopt},
        {R"({"type":"ERROR","object":{"kind":"Status","code":410}})", "ERROR", false, 410},
        {R"({"type":"ERROR","object":{"code":"410"}})", "ERROR", false, 410},
        {R"({"type":"ERROR","object":{"code":true}})", "ERROR", false, 1},
        {R"({"type":"ERROR","object":{"code":-1}})", "ERROR", false, std::nullopt},
        {R"({"type":"ERROR","object":{"code":410.5}})", "ERROR", false, std::nullopt},
        {R"({"type":"ERROR","object":{}})", "ERROR", false, std::nullopt},
        {R"({"type":"BOOKMARK","object":{"metadata":"anything"}})", "BOOKMARK", false, std::nullopt},
        {R"({"type":"added","object":{"metadata":{"uid":"a"}}})", "added", false, std::nullopt},
        // One malformed Event is left out, not the end of the watch.
        {R"({"type":"DELETED","object":{"kind":"Event"}})", "DELETED", false, std::nullopt, true},
        {R"({"type":"MODIFIED","object":{"metadata":{},"count":"3"}})", "MODIFIED", false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto line = EventWatchLine::decode(c.line);
        EXPECT_EQ(line.type, c.type) << c.line;
        EXPECT_EQ(line.event != nullptr, c.event) << c.line;
        EXPECT_EQ(line.statusCode, c.code) << c.line;
        // A skip error separates an event that failed to decode from a line that carries none; in
        // both cases the event pointer is null.
        EXPECT_EQ(line.skipError.has_value(), c.skipped) << c.line;
    }
    // A line must have a string type, and for ERROR and ADDED an object as well. An ERROR with an
    // empty object decodes, one with no object throws.
    for (const char* bad : {R"({"object":{}})", R"({"type":7})", R"({"type":"ERROR"})", R"({"type":"ADDED"})", "not json"})
        EXPECT_ANY_THROW(EventWatchLine::decode(bad)) << bad;
}

} // namespace
} // namespace dorvane::events
