/*
 * Checks how pods are sorted into severity steps and how those steps become the legend and its
 * spoken summary. Pods come from JSON through the real list decoder, so absent members reach the
 * model as they would from a server reply. bucket() classifies one pod, tally() counts a list by
 * severity, and bucketsOf() turns the counts into labelled entries in legend order, which total()
 * and spokenSummary() then read.
 */
#include "Dorvane/dashboard/NamespacePodsModel.h"
#include "Platform/kube/models/JsonFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvane::dashboard {
namespace {

// Wraps one pod object in a list document, since the decoder takes whole lists. The item is
// returned by value, so it outlives the temporary list it is read from.
NamespacePodsList::Item pod(const std::string& json)
{
    return NamespacePodsList::fromJSON(kube::json::parseDocument(R"({"items":[)" + json + "]}")).items.at(0);
}

TEST(NamespacePodsBucketTest, EachPodGetsTheFirstRuleThatApplies)
{
    // The cases pin down the precedence of the rules. A deletion time wins over a Running phase
    // with a true Ready condition, and even over a missing status. Next comes the phase, matched
    // with its exact case, so "running" and "Evicted" are unknown. Readiness matters just for
    // Running: a Pending pod stays progressing although its Ready condition is true. A Running pod
    // needs a condition of type "Ready" with status "True", both spelt exactly so; otherwise it is
    // a warning.
    const std::vector<std::pair<std::string, StatusSeverity>> cases = {
        {R"({"metadata":{"deletionTimestamp":"2026-12-16T10:00:00Z"},"status":{"phase":"Running","conditions":[{"type":"Ready","status":"True"}]}})",
         StatusSeverity::terminating},
        {R"({"metadata":{"deletionTimestamp":"2026-12-16T10:00:00Z"}})", StatusSeverity::terminating},
        {R"({"metadata":{"name":"p"}})", StatusSeverity::unknown},
        {R"({"status":{}})", StatusSeverity::unknown},
        {R"({"status":{"phase":"Succeeded"}})", StatusSeverity::inactive},
        {R"({"status":{"phase":"Failed"}})", StatusSeverity::error},
        {R"({"status":{"phase":"Pending","conditions":[{"type":"Ready","status":"True"}]}})", StatusSeverity::progressing},
        {R"({"status":{"phase":""}})", StatusSeverity::unknown},
        {R"({"status":{"phase":"running","conditions":[{"type":"Ready","status":"True"}]}})", StatusSeverity::unknown},
        {R"({"status":{"phase":"Evicted"}})", StatusSeverity::unknown},
        {R"({"status":{"phase":"Running","conditions":[{"type":"Ready","status":"True"}]}})", StatusSeverity::ok},
        {R"({"status":{"phase":"Running"}})", StatusSeverity::warning},
        {R"({"status":{"phase":"Running","conditions":[{"type":"PodScheduled","status":"True"}]}})", StatusSeverity::warning},
        {R"({"status":{"phase":"Running","conditions":[{"type":"Ready","status":"False"}]}})", StatusSeverity::warning},
        {R"({"status":{"phase":"Running","conditions":[{"type":"Ready","status":"true"}]}})", StatusSeverity::warning},
        // Only the first Ready condition counts.
        {R"({"status":{"phase":"Running","conditions":[{"type":"Ready","status":"Unknown"},{"type":"Ready","status":"True"}]}})",
         StatusSeverity::warning},
        {R"({"status":{"phase":"Running","conditions":[{"type":"ready","status":"False"},{"type":"Ready","status":"True"}]}})",
         StatusSeverity::ok},
    };
    // The JSON is printed on failure because the cases have no names.
    for (const auto& [json, severity] : cases)
        EXPECT_EQ(NamespacePodsModel::bucket(pod(json)), severity) << json;
}

TEST(NamespacePodsBucketTest, BucketsFollowTheLegendOrderAndLeaveEmptyStepsOut)
{
    // The Pending pod comes first in the list but last in the result, so the order can't be that
    // of first appearance.
    const auto list = NamespacePodsList::fromJSON(kube::json::parseDocument(R"({"items":[
        {"status":{"phase":"Pending"}},
        {"status":{"phase":"Running","conditions":[{"type":"Ready","status":"True"}]}},
        {"status":{"phase":"Running","conditions":[{"type":"Ready","status":"True"}]}},
        {"status":{"phase":"Running","conditions":[{"type":"Ready","status":"True"}]}}]})"));
    const auto buckets = NamespacePodsModel::bucketsOf(NamespacePodsModel::tally(list));
    // Two entries, not seven: a severity without pods gets no entry. The size is asserted because
    // the next lines index into the vector.
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0], (NamespacePodsModel::Bucket{StatusSeverity::ok, "Running", 3}));
    EXPECT_EQ(buckets[1], (NamespacePodsModel::Bucket{StatusSeverity::progressing, "Pending", 1}));
    EXPECT_EQ(NamespacePodsModel::total(buckets), 4);
    // The total, 3 + 1 = 4, leads the sentence, and the legend's labels appear in lower case.
    EXPECT_EQ(NamespacePodsModel::spokenSummary(buckets), "4 pods: 3 running, 1 pending");

    // All seven steps, given in reverse: the legend has its own order, not the scale's.
    NamespacePodsModel::Counts all{{StatusSeverity::unknown, 1},  {StatusSeverity::inactive, 2}, {StatusSeverity::terminating, 3},
                                   {StatusSeverity::error, 4},    {StatusSeverity::progressing, 5}, {StatusSeverity::warning, 6},
                                   {StatusSeverity::ok, 7}};
    std::vector<std::string> labels;
    for (const auto& bucket : NamespacePodsModel::bucketsOf(all))
        labels.push_back(bucket.label);
    // Labels differ from the severity names: warning reads "Not ready", progressing "Pending" and
    // inactive "Completed".
    EXPECT_EQ(labels, (std::vector<std::string>{"Running", "Not ready", "Pending", "Failed", "Terminating", "Completed", "Unknown"}));
    // The counts are given directly, without a pod list, to check a label of two words in the
    // summary.
    EXPECT_EQ(NamespacePodsModel::spokenSummary(NamespacePodsModel::bucketsOf({{StatusSeverity::ok, 3}, {StatusSeverity::warning, 1}})),
              "4 pods: 3 running, 1 not ready");

    // An empty list is counted (no buckets), which is not the same as not counted yet.
    const auto none = NamespacePodsModel::tally(NamespacePodsList{});
    // The tally holds no zero entries either, so a list without pods gives an empty container.
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(NamespacePodsModel::bucketsOf(none).empty());
}

} // namespace
} // namespace dorvane::dashboard
