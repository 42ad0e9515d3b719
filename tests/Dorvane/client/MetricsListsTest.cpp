#include "Dorvane/client/MetricsLists.h"

#include "tests/Platform/kube/models/FixtureBody.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

using dorvane::NodeMetricsList;
using dorvane::PodMetricsList;
using Sample = dorvane::MetricsSample;

namespace {

std::string fixture(const std::string& name) { return dorvane::kube::testing::fixtureText("metrics/" + name); }

PodMetricsList::Item podItem(const std::string& json)
{
    return PodMetricsList::Item::fromJSON(boost::json::parse(json));
}

std::string decodingFailure(const std::string& json)
{
    try {
        PodMetricsList::fromJSON(boost::json::parse(json));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}


TEST(MetricsLists, DecodesTheRecordedPodAndNodeMetrics)
{
    const auto pod = PodMetricsList::Item::fromJSON(boost::json::parse(fixture("podmetrics-v1beta1-kube-scheduler.json")));
    EXPECT_EQ(pod.metadata.name, "kube-scheduler-minikube");
    EXPECT_EQ(pod.metadata.namespaceName, "kube-system");
    EXPECT_TRUE(pod.timestamp);
    const Sample totals = pod.usageTotals();
    EXPECT_EQ(totals.cpuNanocores, 9559630);
    EXPECT_EQ(totals.cpuText(), "10m");
    EXPECT_EQ(totals.memoryBytes, 22244.0 * 1024);

    const auto node = NodeMetricsList::Item::fromJSON(boost::json::parse(fixture("nodemetrics-v1beta1-minikube.json")));
    EXPECT_EQ(node.metadata.name, "minikube");
    ASSERT_TRUE(node.usage);
    EXPECT_EQ(node.usage->sample(), (Sample{487558164, 732212.0 * 1024}));
}

TEST(MetricsLists, SumsContainerUsageExactly)
{
    struct Case {
        const char* containers;
        std::int64_t nanocores;
        double bytes;
        const char* shown;
    };
    for (const auto& c : std::initializer_list<Case>{
             {R"([{"usage":{"cpu":"100m","memory":"1Mi"}},{"usage":{"cpu":"200m","memory":"1Mi"}}])", 300000000,
              2097152, "300m"},
             {R"([{"usage":{"cpu":"9m","memory":"128Mi"}}])", 9000000, 134217728, "9m"},
             {R"([{"usage":{"cpu":"12345678n"}},{"name":"idle"},{"usage":null}])", 12345678, 0, "13m"},
             {R"([{"usage":{"cpu":"abc","memory":"102400Ki"}}])", 0, 104857600, "0m"},
             {R"([])", 0, 0, "0m"},
             {R"(null)", 0, 0, "0m"},
         }) {
        const auto item = podItem(std::string(R"({"metadata":{"name":"p"},"containers":)") + c.containers + "}");
        const Sample totals = item.usageTotals();
        EXPECT_EQ(totals.cpuNanocores, c.nanocores) << c.containers;
        EXPECT_EQ(totals.memoryBytes, c.bytes) << c.containers;
        EXPECT_EQ(totals.cpuText(), c.shown) << c.containers;
    }
    EXPECT_DOUBLE_EQ((Sample{250000000, 0}.cpuCores()), 0.25);
}

TEST(MetricsLists, RefusesDocumentsWithoutTheirRequiredFields)
{
    EXPECT_EQ(decodingFailure(R"({"items":[{"metadata":{"name":"p"}}]})"), "no error");
    EXPECT_NE(decodingFailure(R"({"kind":"PodMetricsList"})"), "no error");
    EXPECT_NE(decodingFailure(R"({"items":null})"), "no error");
    EXPECT_NE(decodingFailure(R"({"items":[{"metadata":{"namespace":"a"}}]})"), "no error");
    EXPECT_NE(decodingFailure(R"({"items":[{"containers":[]}]})"), "no error");
    const auto badDate = decodingFailure(R"({"items":[{"metadata":{"name":"p"},"timestamp":"yesterday"}]})");
    EXPECT_NE(badDate.find("Expected ISO8601 date, got yesterday"), std::string::npos) << badDate;
    EXPECT_NE(decodingFailure(R"({"items":[{"metadata":{"name":"p"},"containers":[{"usage":{"cpu":5}}]}]})"),
              "no error");
}

} // namespace
