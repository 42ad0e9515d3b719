/*
 * Checks how a pod list is decoded from JSON and how the effective requests of its pods are worked
 * out and added up. The expected figure is the larger of two amounts: containers plus sidecars
 * running together, or a one-shot init container plus the sidecars started before it. Overhead
 * comes on top, and a readable pod-level request takes the place of the container figure. CPU is
 * kept in nanocores and compared as millicore text, so a failure prints a readable amount.
 */
#include "Dorvane/components/NodePodsList.h"

#include "Dorvane/client/DecodingError.h"
#include "Dorvane/components/UsageText.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

using dorvane::components::NodePodsList;

namespace {

// Wraps a bare spec in a list with one item, so the cases go through the same decoder as a real
// list. The spec is returned by value because the decoded list is gone when the function ends.
NodePodsList::Spec spec(const char* json)
{
    return NodePodsList::fromJSON(boost::json::parse(std::string(R"({"items":[{"spec":)") + json + "}]}"))
        .items.front()
        .spec;
}

} // namespace

TEST(NodePodsList, EffectiveCPURequest)
{
    struct Case {
        const char* name;
        const char* spec;
        const char* millicores;
    };
    // In the case with two sidecars, the first one-shot needs 400m + 100m = 500m, the second 50m +
    // 100m + 300m = 450m, and the steady state 10m + 400m = 410m, so 500m wins. Counting both
    // sidecars for the first one-shot would wrongly give 800m. With the one-shot listed before its
    // sidecar, 500m stands alone against 200m + 100m, while the reverse order gives 600m.
    const Case cases[] = {
        {"containers add up exactly", R"({"containers":[{"resources":{"requests":{"cpu":"100m"}}},
            {"resources":{"requests":{"cpu":"200m"}}}]})", "300m"},
        {"a small request keeps its value", R"({"containers":[{"resources":{"requests":{"cpu":"9m"}}}]})", "9m"},
        {"a one-shot init container that needs more wins", R"({"initContainers":[
            {"resources":{"requests":{"cpu":"500m"}}},
            {"restartPolicy":"Always","resources":{"requests":{"cpu":"100m"}}}],
            "containers":[{"resources":{"requests":{"cpu":"200m"}}}]})", "500m"},
        {"a smaller one-shot init container loses to sidecars and containers", R"({"initContainers":[
            {"resources":{"requests":{"cpu":"250m"}}},
            {"restartPolicy":"Always","resources":{"requests":{"cpu":"100m"}}}],
            "containers":[{"resources":{"requests":{"cpu":"200m"}}}]})", "300m"},
        {"a one-shot init container runs beside the sidecars started before it", R"({"initContainers":[
            {"restartPolicy":"Always","resources":{"requests":{"cpu":"100m"}}},
            {"resources":{"requests":{"cpu":"500m"}}}],
            "containers":[{"resources":{"requests":{"cpu":"200m"}}}]})", "600m"},
        {"only the sidecars before each init container count", R"({"initContainers":[
            {"restartPolicy":"Always","resources":{"requests":{"cpu":"100m"}}},
            {"resources":{"requests":{"cpu":"400m"}}},
            {"restartPolicy":"Always","resources":{"requests":{"cpu":"300m"}}},
            {"resources":{"requests":{"cpu":"50m"}}}],
            "containers":[{"resources":{"requests":{"cpu":"10m"}}}]})", "500m"},
        {"pod-level requests and overhead replace the containers", R"({"resources":{"requests":{"cpu":"1"}},
            "overhead":{"cpu":"100m"},"containers":[{"resources":{"requests":{"cpu":"3"}}}]})", "1100m"},
        {"an unparseable pod-level request falls back to the containers", R"({"resources":{"requests":{"cpu":"lots"}},
            "containers":[{"resources":{"requests":{"cpu":"20m"}}}]})", "20m"},
        {"overhead adds to the containers", R"({"overhead":{"cpu":"250m"},
            "containers":[{"resources":{"requests":{"cpu":"250m"}}}]})", "500m"},
        {"containers without resources count nothing", R"({"containers":[{},{"resources":{}},
            {"resources":{"requests":{"memory":"1Gi"}}},{"resources":{"requests":{"cpu":"abc"}}}]})", "0m"},
        {"an init policy other than Always is one-shot", R"({"initContainers":[
            {"restartPolicy":"OnFailure","resources":{"requests":{"cpu":"700m"}}}],
            "containers":[{"resources":{"requests":{"cpu":"100m"}}}]})", "700m"},
        {"an empty spec", R"({})", "0m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dorvane::components::UsageText::millicores(spec(c.spec).effectiveCPUNanocores()), c.millicores) << c.name;
}

TEST(NodePodsList, MemoryFollowsItsOwnPodLevelEntry)
{
    // Pod-level requests naming only cpu leave memory to the containers.
    const auto pod = spec(R"({"resources":{"requests":{"cpu":"1"}},"overhead":{"memory":"1Mi"},
        "containers":[{"resources":{"requests":{"cpu":"5","memory":"128Mi"}}}]})");
    // The container's 5 cores are ignored because the pod-level entry of 1 core replaces them.
    EXPECT_EQ(dorvane::components::UsageText::millicores(pod.effectiveCPUNanocores()), "1000m");
    // 128Mi from the container plus 1Mi of overhead makes 129Mi. The pod-level cpu entry does not
    // hide the container's memory.
    EXPECT_EQ(pod.effectiveMemoryBytes(), 129.0 * 1048576);
}

TEST(NodePodsList, TotalsCountEveryItem)
{
    // The third pod requests nothing but still takes up a pod slot, so the count is 3 while the
    // sums come from the first two: 100m + 200m and 64Mi + 64Mi.
    const auto list = NodePodsList::fromJSON(boost::json::parse(R"({"items":[
        {"spec":{"containers":[{"resources":{"requests":{"cpu":"100m","memory":"64Mi"}}}]}},
        {"spec":{"containers":[{"resources":{"requests":{"cpu":"200m","memory":"64Mi"}}}]}},
        {"spec":{}}]})"));
    const auto totals = list.requestedTotals();
    EXPECT_EQ(dorvane::components::UsageText::millicores(totals.cpuNanocores), "300m");
    EXPECT_EQ(dorvane::components::UsageText::mebibytes(totals.memoryBytes), "128Mi");
    EXPECT_EQ(totals.podCount, 3);
    EXPECT_EQ(NodePodsList::fromJSON(boost::json::parse(R"({"items":[]})")).requestedTotals(),
              dorvane::components::NodePressureRequested{});
}

TEST(NodePodsList, DecodesStrictly)
{
    // A value of the wrong JSON type is an error, such as the number 1 where a quantity string
    // belongs. A string that is not a quantity, like "abc" in the table above, decodes and then
    // counts as nothing. Each item must also carry a spec object, though that object may be empty.
    const char* bad[] = {
        R"({})",
        R"({"items":{}})",
        R"({"items":[{}]})",
        R"({"items":[{"spec":[]}]})",
        R"({"items":[{"spec":{"containers":[{"resources":{"requests":{"cpu":1}}}]}}]})",
        R"({"items":[{"spec":{"initContainers":[{"restartPolicy":true}]}}]})",
        R"({"items":[{"spec":{"overhead":"100m"}}]})",
    };
    for (const char* text : bad)
        EXPECT_THROW(NodePodsList::fromJSON(boost::json::parse(text)), dorvane::client::DecodingError) << text;
    // Unknown keys are ignored and null counts as absent.
    EXPECT_NO_THROW(NodePodsList::fromJSON(boost::json::parse(
        R"({"kind":"PodList","items":[{"metadata":{"name":"a"},"spec":{"containers":null,"nodeName":"n1"}}]})")));
}
