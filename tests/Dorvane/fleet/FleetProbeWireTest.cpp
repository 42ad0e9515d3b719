#include "Dorvane/fleet/FleetProbeWire.h"

#include "Dorvane/client/DecodingError.h"
#include "Dorvane/fleet/FleetProbe.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace dorvane::fleet {
namespace {

using boost::json::parse;

TEST(FleetProbeWire, CountsReadyNodesExactlyAndOncePerNode)
{
    const auto list = wire::NodeList::fromJSON(parse(R"({"items":[
        {"status":{"conditions":[{"type":"Ready","status":"True"},{"type":"Ready","status":"True"}]}},
        {"status":{"conditions":[{"type":"Ready","status":"Unknown"}]}},
        {"status":{"conditions":[{"type":"Ready","status":"true"}]}},
        {"status":{}}, {}, {"status":{"conditions":[{"type":"MemoryPressure","status":"False"}]}}]})"));
    EXPECT_EQ(list.summary, (FleetProbe::NodeSummary{1, 6}));
    EXPECT_THROW(wire::NodeList::fromJSON(parse(R"({"items":[{"status":{"conditions":[{"status":"True"}]}}]})")),
                 client::DecodingError);
    EXPECT_THROW(wire::NodeList::fromJSON(parse(R"({"kind":"NodeList"})")), client::DecodingError);
}

TEST(FleetProbeWire, CountsPodsByExactPhaseAndReadsTruncationFromContinue)
{
    struct Case {
        const char* json;
        FleetProbe::PodSummary summary;
    };
    const Case cases[] = {
        {R"({"items":[{"status":{"phase":"Running"}},{"status":{"phase":"Pending"}},{"status":{"phase":"Succeeded"}},
            {"status":{"phase":"Failed"}},{"status":{"phase":"running"}},{}],"metadata":{"continue":"abc"}})",
         {1, 1, 1, 1, 2, true}},
        {R"({"items":[{"status":{"phase":"Running"}}],"metadata":{"continue":""}})", {1, 0, 0, 0, 0, false}},
        {R"({"items":[],"metadata":{}})", {0, 0, 0, 0, 0, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wire::PodList::fromJSON(parse(c.json)).summary, c.summary) << c.json;
    EXPECT_THROW(wire::PodList::fromJSON(parse(R"({"items":[{"status":{"phase":3}}]})")), client::DecodingError);
}

TEST(FleetProbeWire, DatesEachEventByItsFirstPresentTimeAndCountsFromTheCutOffInclusive)
{
    const auto list = wire::EventList::fromJSON(parse(R"({"items":[
        {"lastTimestamp":"2026-01-01T10:00:00Z","eventTime":"2020-01-01T00:00:00.000000Z"},
        {"eventTime":"2026-01-01T09:00:00.123456Z"},
        {"metadata":{"creationTimestamp":"2026-01-01T08:59:59Z"}},
        {"lastTimestamp":null}],"metadata":{"continue":"more"}})"));
    const auto cutoff = kube::parseIso8601("2026-01-01T09:00:00Z").value();
    EXPECT_EQ(list.summary(cutoff), (FleetProbe::EventSummary{2, true}));
    const auto earlier = kube::parseIso8601("2026-01-01T08:59:59Z").value();
    EXPECT_EQ(list.summary(earlier), (FleetProbe::EventSummary{3, true}));
    EXPECT_THROW(wire::EventList::fromJSON(parse(R"({"items":[{"lastTimestamp":"yesterday"}]})")), client::DecodingError);
}

TEST(FleetProbeWire, ServerVersionTextFallsBackToMajorAndMinor)
{
    EXPECT_EQ(FleetProbe::serverVersionText("1", "29", "v1.29.4+k3s1"), "v1.29.4+k3s1");
    EXPECT_EQ(FleetProbe::serverVersionText("1", "29", ""), "v1.29");
    EXPECT_EQ(FleetProbe::serverVersionText(std::nullopt, std::nullopt, std::nullopt), "v?.?");
    const auto empty = wire::VersionInfo::fromJSON(parse("{}"));
    EXPECT_EQ(FleetProbe::serverVersionText(empty.major, empty.minor, empty.gitVersion), "v?.?");
    EXPECT_THROW(wire::VersionInfo::fromJSON(parse("[1]")), client::DecodingError);
}

} // namespace
} // namespace dorvane::fleet
