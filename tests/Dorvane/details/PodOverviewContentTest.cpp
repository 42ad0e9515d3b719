#include "Dorvane/details/PodOverviewContent.h"
#include "tests/Platform/kube/models/ModelsFromText.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace dorvane::details {
namespace {

using namespace std::chrono_literals;

const kube::Timestamp overviewNow = kube::Timestamp(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1).time_since_epoch()) + 12h;

using kube::testing::podFrom;

TEST(PodOverviewContentTest, VolumesAreNamedByTheirFirstSource)
{
    const auto pod = podFrom(R"({"spec":{"containers":[],"volumes":[
        {"name":"both","configMap":{"name":"settings"},"secret":{"secretName":"creds"}},
        {"name":"creds","secret":{"secretName":"creds"}},
        {"name":"claim","persistentVolumeClaim":{"claimName":"data"}},
        {"name":"host","hostPath":{"path":"/var/log"}},
        {"name":"scratch","emptyDir":{}},
        {"name":"token","projected":{}},
        {"name":"info","downwardAPI":{"items":[]}},
        {"name":"csi","csi":{"driver":"secrets-store.csi.k8s.io"}},
        {"name":"share","nfs":{"server":"nas","path":"/export"}},
        {"name":"legacy","iscsi":{"targetPortal":"10.0.0.1"}}]}})");
    std::vector<std::string> shown;
    for (const auto& volume : PodOverviewContent::of(pod, nullptr, std::nullopt, {}, overviewNow).volumes)
        shown.push_back(volume.name + ":" + volume.type + ":" + volume.detail);
    EXPECT_EQ(shown, (std::vector<std::string>{"both:ConfigMap:settings", "creds:Secret:creds", "claim:PVC:data",
                                               "host:HostPath:/var/log", "scratch:EmptyDir:", "token:Projected:0 sources",
                                               "info:DownwardAPI:", "csi:CSI:secrets-store.csi.k8s.io",
                                               "share:NFS:nas:/export", "legacy:Other:"}));
}

TEST(PodOverviewContentTest, SchedulingListsThePriorityThenSortedSelectorsAndTolerations)
{
    const auto pod = podFrom(R"({"spec":{"containers":[],"priorityClassName":"high","nodeSelector":{"zone":"a","disk":"ssd"},
        "tolerations":[{"key":"dedicated","operator":"Equal","value":"db","effect":"NoSchedule"},
                       {"operator":"Exists","effect":"NoExecute","tolerationSeconds":300},{}]}})");
    const auto content = PodOverviewContent::of(pod, nullptr, std::nullopt, {}, overviewNow);
    EXPECT_TRUE(content.showsScheduling);
    ASSERT_EQ(content.schedulingRows.size(), 3u);
    EXPECT_EQ(content.schedulingRows[0].key, "Priority class");
    EXPECT_EQ(content.schedulingRows[1].key, "Selector disk");
    EXPECT_EQ(content.schedulingRows[2].key, "Selector zone");
    EXPECT_EQ(content.tolerationsTitle, "3 tolerations");
    EXPECT_EQ(content.tolerations, (std::vector<std::string>{"dedicated Equal db :NoSchedule",
                                                             "Exists :NoExecute for 300s", "(all taints)"}));
    EXPECT_FALSE(PodOverviewContent::of(podFrom(R"({"spec":{"containers":[]}})"), nullptr, std::nullopt, {}, overviewNow).showsScheduling);
}

TEST(PodOverviewContentTest, APodWithoutMetadataShowsQuestionMarksAndNoUsage)
{
    const auto content = PodOverviewContent::of(kube::Pod{}, nullptr, std::string("Not connected"), {}, overviewNow);
    ASSERT_GE(content.overviewRows.size(), 2u);
    EXPECT_EQ(content.overviewRows[0].value, "?");
    EXPECT_EQ(content.overviewRows[1].value, "?");
    EXPECT_FALSE(content.showsMetrics);
    EXPECT_EQ(content.events.failure, "Could not load events: Not connected");
    EXPECT_FALSE(content.events.loading);
    EXPECT_EQ(PodOverviewContent::historyKey(kube::Pod{}), "?/?");
}

TEST(PodOverviewContentTest, NodeStartAndConditionsFollowThePod)
{
    const auto pod = podFrom(R"({"metadata":{"name":"web","namespace":"shop","deletionTimestamp":"2024-05-01T11:58:00Z","finalizers":["a","b"]},
        "spec":{"containers":[],"nodeName":"node-1"},
        "status":{"hostIP":"10.0.0.7","conditions":[
            {"type":"PodScheduled","status":"True","lastTransitionTime":"2024-05-01T08:00:00Z"},
            {"type":"Ready","status":"False","lastTransitionTime":"2024-05-01T11:00:00Z"},
            {"type":"DisruptionTarget","status":"True","lastTransitionTime":"2024-05-01T10:00:00Z"}]}})");
    std::vector<kube::Event> events(2);
    events[0].type = "Normal";
    events[0].lastTimestamp = overviewNow - 1min;
    events[1].type = "Warning";
    events[1].lastTimestamp = overviewNow - 24h;
    const auto content = PodOverviewContent::of(pod, &events, std::nullopt, {}, overviewNow);
    ASSERT_TRUE(content.terminating.has_value());
    EXPECT_EQ(content.terminating->title, "Terminating for 2m");
    EXPECT_EQ(content.terminating->finalizers, "finalizers: a, b");
    EXPECT_EQ(content.overviewRows[2].value, "node-1 (10.0.0.7)");
    ASSERT_EQ(content.conditions.size(), 3u);
    EXPECT_EQ(content.conditions[0].condition.type, "Ready");
    EXPECT_EQ(content.conditions[1].condition.type, "DisruptionTarget");
    EXPECT_EQ(content.conditions[1].look.symbolName, "questionmark.circle.fill") << "sorted as a problem, drawn without a verdict";
    EXPECT_EQ(content.conditions[0].age, "1h ago");
    ASSERT_EQ(content.events.events.size(), 2u);
    EXPECT_EQ(content.events.events[0].type, "Warning");
}

} // namespace
} // namespace dorvane::details
