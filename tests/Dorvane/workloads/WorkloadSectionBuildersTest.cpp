#include "tests/Dorvane/sections/SectionModelQueries.h"

#include <gtest/gtest.h>

namespace dorvane::test {
namespace {

std::string workload(const std::string& metadataExtra, const std::string& spec, const std::string& status)
{
    return R"({"metadata":{"name":"web","namespace":"shop","uid":"w-1")" + metadataExtra + "}" +
           (spec.empty() ? "" : ",\"spec\":" + spec) + (status.empty() ? "" : ",\"status\":" + status) + "}";
}

struct RolloutCase {
    const char* name;
    std::string json;
    std::vector<SectionChip> chips;
    std::vector<std::string> cells;
    std::string strategy;
};

class DeploymentSectionsTest : public ::testing::TestWithParam<RolloutCase> {};

TEST_P(DeploymentSectionsTest, ChipsCountersAndStrategy)
{
    const auto model = buildSections("deployments.apps", GetParam().json);
    ASSERT_TRUE(model);
    const auto* rollout = findCard(*model, "Rollout");
    EXPECT_EQ(itemsOf<ChipRow>(*rollout).at(0).chips, GetParam().chips);
    std::vector<std::string> cells;
    const auto stats = itemsOf<StatRow>(*rollout);
    for (const auto& cell : stats.at(0).cells)
        cells.push_back(cell.label + "=" + cell.value);
    EXPECT_EQ(cells, GetParam().cells);
    EXPECT_EQ(valueOf(rollout, "Strategy"), GetParam().strategy);
}

using S = StatusSeverity;
INSTANTIATE_TEST_SUITE_P(
    Cases, DeploymentSectionsTest,
    ::testing::Values(
        RolloutCase{"noSpecNoStatus", workload("", "", ""), {{"0/1 ready", S::progressing}},
                    {"desired=1", "updated=0", "ready=0", "available=0"},
                    "RollingUpdate (maxSurge 25%, maxUnavailable 25%)"},
        RolloutCase{"scaledToZero", workload("", R"({"replicas":0})", ""), {{"0/0 ready", S::ok}},
                    {"desired=0", "updated=0", "ready=0", "available=0"},
                    "RollingUpdate (maxSurge 25%, maxUnavailable 25%)"},
        RolloutCase{"pausedAndNotObserved",
                    workload(R"(,"generation":5)",
                             R"({"replicas":3,"paused":true,"strategy":{"type":"RollingUpdate","rollingUpdate":{"maxSurge":1}}})",
                             R"({"observedGeneration":4,"readyReplicas":2,"updatedReplicas":3,"availableReplicas":2,"unavailableReplicas":1})"),
                    {{"2/3 ready", S::progressing}, {"Paused", S::warning}, {"Spec not yet observed", S::progressing}},
                    {"desired=3", "updated=3", "ready=2", "available=2", "unavailable=1"},
                    "RollingUpdate (maxSurge 1, maxUnavailable 25%)"},
        RolloutCase{"recreateIgnoresRollingValues",
                    workload("", R"({"replicas":3,"strategy":{"type":"Recreate","rollingUpdate":{"maxSurge":"30%"}}})",
                             R"({"readyReplicas":3,"unavailableReplicas":0})"),
                    {{"3/3 ready", S::ok}}, {"desired=3", "updated=0", "ready=3", "available=0"}, "Recreate"},
        RolloutCase{"percentAndZero",
                    workload(R"(,"generation":5)", R"({"strategy":{"rollingUpdate":{"maxSurge":"30%","maxUnavailable":0}}})",
                             R"({"observedGeneration":5,"readyReplicas":1})"),
                    {{"1/1 ready", S::ok}}, {"desired=1", "updated=0", "ready=1", "available=0"},
                    "RollingUpdate (maxSurge 30%, maxUnavailable 0)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeploymentSectionsBlocksTest, ActionsTemplateReplicaSetsAndPodsInOrder)
{
    const auto model = buildSections("deployments.apps", workload("", R"({"replicas":2,"selector":{"matchLabels":{"app":"web"}},
        "template":{"metadata":{"labels":{"app":"web"}},"spec":{"initContainers":[{"name":"migrate","image":"busybox"}],
          "containers":[{"name":"app","image":"web:1.2"},{"name":"sidecar"}],"serviceAccountName":"web",
          "nodeSelector":{"kubernetes.io/os":"linux","disktype":"ssd"}}}})", ""));
    ASSERT_TRUE(model);
    EXPECT_EQ(valueOf(findCard(*model, "Rollout"), "Selector"), "app=web");
    ASSERT_EQ(model->blocks.size(), 5u);
    const auto& actions = std::get<ActionsBlock>(model->blocks[1]);
    EXPECT_EQ(actions.controls, (std::vector<ActionsBlock::Control>{ActionsBlock::Control::scale, ActionsBlock::Control::rolloutRestart}));
    EXPECT_EQ(actions.currentReplicas, 2);
    const auto& podTemplate = std::get<SectionCard>(model->blocks[2]);
    EXPECT_EQ(podTemplate.title, "Pod template");
    EXPECT_EQ(keysOf(&podTemplate),
              (std::vector<std::string>{"migrate (init)", "app", "sidecar", "Service account", "Node selector"}));
    EXPECT_EQ(valueOf(&podTemplate, "sidecar"), "\u2014");
    EXPECT_EQ(valueOf(&podTemplate, "Node selector"), "disktype=ssd, kubernetes.io/os=linux");
    const auto& replicaSets = std::get<RelatedObjectsBlock>(model->blocks[3]);
    EXPECT_EQ(replicaSets.kindID, "replicasets.apps");
    EXPECT_EQ(replicaSets.ownerUID, "w-1");
    const auto& pods = std::get<RelatedObjectsBlock>(model->blocks[4]);
    EXPECT_EQ(pods.labelSelector, "app=web");
    EXPECT_EQ(pods.namespaceName, "shop");

    const auto bare = buildSections("deployments.apps", R"({"metadata":{"name":"web","namespace":"shop"},"spec":{"selector":{}}})");
    EXPECT_EQ(findCard(*bare, "Pod template"), nullptr);
    EXPECT_TRUE(blocksOf<RelatedObjectsBlock>(*bare).empty()) << "no uid: no ReplicaSets; empty selector: no pods";
}

TEST(ReplicaSetSectionsTest, ReadinessSeverity)
{
    const std::vector<std::tuple<std::string, std::string, SectionChip>> cases = {
        {R"({"replicas":0})", R"({"readyReplicas":2})", {"2/0 ready", S::inactive}},
        {R"({"replicas":0})", "", {"0/0 ready", S::inactive}},
        {R"({"replicas":3})", R"({"readyReplicas":4})", {"4/3 ready", S::ok}},
        {"", "", {"0/1 ready", S::progressing}}};
    for (const auto& [spec, status, chip] : cases) {
        const auto model = buildSections("replicasets.apps", workload("", spec, status));
        ASSERT_TRUE(model);
        EXPECT_EQ(itemsOf<ChipRow>(*findCard(*model, "Replicas")).at(0).chips.at(0), chip) << spec << status;
        EXPECT_EQ(blocksOf<ActionsBlock>(*model).at(0).controls, std::vector<ActionsBlock::Control>{ActionsBlock::Control::scale});
    }
}

TEST(StatefulSetSectionsTest, RevisionsServiceStrategiesAndClaimTemplates)
{
    const auto model = buildSections("statefulsets.apps", workload("", R"({"replicas":3,"serviceName":"db",
        "podManagementPolicy":"Parallel","updateStrategy":{"type":"OnDelete"},
        "volumeClaimTemplates":[{"metadata":{"name":"data"},"spec":{"resources":{"requests":{"storage":"10Gi"}},"storageClassName":"fast"}},
                                {"metadata":{"name":"logs"},"spec":{"resources":{"requests":{"storage":"1Gi"}}}},
                                {"spec":{"storageClassName":"fast"}}]})",
        R"({"readyReplicas":2,"currentReplicas":3,"updatedReplicas":1,"currentRevision":"db-1","updateRevision":"db-2"})"));
    ASSERT_TRUE(model);
    const auto* replicas = findCard(*model, "Replicas");
    EXPECT_EQ(chipTexts(replicas), (std::vector<std::string>{"2/3 ready", "Update rolling"}));
    EXPECT_EQ(itemsOf<LinkListItem>(*replicas).at(0).links.at(0).target,
              (OpenObjectTarget{"services", std::string("shop"), std::nullopt, std::string("db")}));
    EXPECT_EQ(valueOf(replicas, "Update strategy"), "OnDelete");
    EXPECT_EQ(valueOf(replicas, "Pod management"), "Parallel");
    const auto claims = itemsOf<KeyValueItem>(*findCard(*model, "Volume claim templates"));
    ASSERT_EQ(claims.size(), 3u);
    EXPECT_EQ(claims[0].value, "10Gi \u00b7 fast");
    EXPECT_EQ(claims[1].value, "1Gi \u00b7 default class");
    EXPECT_EQ(claims[2].key, "\u2014");
    EXPECT_EQ(claims[2].value, "\u2014 \u00b7 fast");

    const auto bare = buildSections("statefulsets.apps", workload("", R"({"serviceName":""})", R"({"currentRevision":"a"})"));
    EXPECT_EQ(chipTexts(findCard(*bare, "Replicas")), (std::vector<std::string>{"0/1 ready"}));
    EXPECT_TRUE(itemsOf<LinkListItem>(*findCard(*bare, "Replicas")).empty());
    EXPECT_EQ(valueOf(findCard(*bare, "Replicas"), "Pod management"), "OrderedReady");
    EXPECT_EQ(findCard(*bare, "Volume claim templates"), nullptr);
}

TEST(DaemonSetSectionsTest, SchedulingChipsAndRestartOnly)
{
    const auto model = buildSections("daemonsets.apps", workload("", R"({"updateStrategy":{"type":""},"selector":{"matchLabels":{"app":"node-exporter"}}})",
        R"({"desiredNumberScheduled":5,"currentNumberScheduled":5,"numberReady":4,"numberAvailable":4,"updatedNumberScheduled":5,"numberMisscheduled":1})"));
    ASSERT_TRUE(model);
    const auto* scheduling = findCard(*model, "Scheduling");
    EXPECT_EQ(itemsOf<ChipRow>(*scheduling).at(0).chips,
              (std::vector<SectionChip>{{"4/5 ready", S::progressing}, {"1 misscheduled", S::warning}}));
    EXPECT_EQ(itemsOf<StatRow>(*scheduling).at(0).cells.size(), 5u);
    EXPECT_EQ(valueOf(scheduling, "Update strategy"), "");
    EXPECT_EQ(blocksOf<ActionsBlock>(*model).at(0).controls,
              std::vector<ActionsBlock::Control>{ActionsBlock::Control::rolloutRestart});
    const auto bare = buildSections("daemonsets.apps", workload("", "", ""));
    EXPECT_EQ(itemsOf<ChipRow>(*findCard(*bare, "Scheduling")).at(0).chips,
              (std::vector<SectionChip>{{"0/0 ready", S::ok}}));
    EXPECT_EQ(valueOf(findCard(*bare, "Scheduling"), "Update strategy"), "RollingUpdate");
}

} // namespace
} // namespace dorvane::test
