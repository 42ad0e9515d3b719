#include "Dorvane/sections/SectionBuilders.h"

#include "tests/Dorvane/sections/SectionModelQueries.h"

#include <gtest/gtest.h>

namespace dorvane::test {
namespace {

std::string cronJob(const std::string& spec, const std::string& status)
{
    return R"({"apiVersion":"batch/v1","kind":"CronJob","metadata":{"name":"nightly-report","namespace":"payments","uid":"cj-1"})" +
           (spec.empty() ? "" : ",\"spec\":" + spec) + (status.empty() ? "" : ",\"status\":" + status) + "}";
}

TEST(CronJobSectionsTest, ScheduleCardActiveJobsAndOwnedJobs)
{
    const auto model = buildSections(
        "cronjobs.batch",
        cronJob(R"({"schedule":"0 2 * * *","timeZone":"Europe/Berlin","suspend":false,"jobTemplate":{}})",
                R"({"active":[{"name":"nightly-report-29","uid":"j-29"},{"namespace":"other","uid":"j-x"}],
                    "lastScheduleTime":"2026-12-16T02:00:00Z","lastSuccessfulTime":"2026-12-15T02:00:41Z"})"));
    ASSERT_TRUE(model);
    const auto* schedule = findCard(*model, "Schedule");
    EXPECT_EQ(chipTexts(schedule), (std::vector<std::string>{"Scheduled", "2 running"}));
    EXPECT_EQ(valueOf(schedule, "Schedule"), "0 2 * * * (Europe/Berlin)");
    EXPECT_EQ(valueOf(schedule, "Concurrency"), "Allow");
    EXPECT_EQ(valueOf(schedule, "Last scheduled"), "2h ago");
    EXPECT_EQ(valueOf(schedule, "Last successful"), "1d1h ago");
    const auto links = itemsOf<LinkListItem>(*schedule);
    ASSERT_EQ(links.size(), 1u);
    ASSERT_EQ(links[0].links.size(), 1u) << "an entry without a name shows nothing";
    EXPECT_EQ(links[0].links[0].target,
              (OpenObjectTarget{"jobs.batch", std::string("payments"), std::string("j-29"), std::string("nightly-report-29")}));

    const auto actions = blocksOf<ActionsBlock>(*model);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_FALSE(actions[0].suspended);
    const auto jobs = blocksOf<RelatedObjectsBlock>(*model);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].ownerUID, "cj-1");
    EXPECT_EQ(jobs[0].emptyText, "No jobs retained (history limits may be 0).");
}

TEST(CronJobSectionsTest, DefaultsWithoutSpecOrStatus)
{
    const auto model = buildSections("cronjobs.batch", cronJob("", ""));
    ASSERT_TRUE(model);
    const auto* schedule = findCard(*model, "Schedule");
    EXPECT_EQ(chipTexts(schedule), (std::vector<std::string>{"Scheduled"}));
    EXPECT_EQ(valueOf(schedule, "Schedule"), "\u2014");
    EXPECT_EQ(valueOf(schedule, "Concurrency"), "Allow");
    EXPECT_EQ(keysOf(schedule), (std::vector<std::string>{"Schedule", "Concurrency"}));
    const auto suspended = buildSections("cronjobs.batch", cronJob(R"({"schedule":"@daily","suspend":true,"timeZone":""})", ""));
    EXPECT_EQ(chipTexts(findCard(*suspended, "Schedule")), (std::vector<std::string>{"Suspended"}));
    EXPECT_EQ(valueOf(findCard(*suspended, "Schedule"), "Schedule"), "@daily ()");
    EXPECT_TRUE(blocksOf<ActionsBlock>(*suspended)[0].suspended);
}

struct JobCase {
    const char* name;
    const char* spec;
    const char* status;
    std::vector<std::string> chips;
    std::string succeeded;
    std::optional<std::string> duration;
};

class JobSectionsTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(JobSectionsTest, StateCountsAndDuration)
{
    const auto& c = GetParam();
    std::string json = R"({"metadata":{"name":"report","namespace":"payments","uid":"j-1"})";
    if (*c.spec)
        json += std::string(",\"spec\":") + c.spec;
    if (*c.status)
        json += std::string(",\"status\":") + c.status;
    json += "}";
    const auto model = buildSections("jobs.batch", json);
    ASSERT_TRUE(model);
    const auto* card = findCard(*model, "Job");
    EXPECT_EQ(chipTexts(card), c.chips);
    const auto stats = itemsOf<StatRow>(*card);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].cells[0].value, c.succeeded);
    EXPECT_EQ(valueOf(card, "Duration"), c.duration);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobSectionsTest,
    ::testing::Values(
        JobCase{"noStatus", "", "", {"Pending"}, "0/1", std::nullopt},
        JobCase{"failedBeforeCompleteIsComplete", R"({"completions":3})",
                R"({"succeeded":3,"startTime":"2026-12-16T03:00:00Z","completionTime":"2026-12-16T03:04:10Z",
                    "conditions":[{"type":"Failed","status":"True"},{"type":"Complete","status":"True"}]})",
                {"Complete"}, "3/3", "4m"},
        JobCase{"completeFalseWithActive", "", R"({"active":2,"conditions":[{"type":"Complete","status":"False"}]})",
                {"Active"}, "0/1", std::nullopt},
        JobCase{"negativeActiveIsPending", R"({"suspend":true})", R"({"active":-1})", {"Pending", "Suspended"}, "0/1",
                std::nullopt},
        JobCase{"runningDurationToNow", "", R"({"active":1,"startTime":"2026-12-16T03:30:00Z"})", {"Active"}, "0/1",
                "30m"},
        JobCase{"completionBeforeStart", "",
                R"({"startTime":"2026-12-16T03:30:00Z","completionTime":"2026-12-16T03:00:00Z"})", {"Pending"}, "0/1",
                "0s"},
        // A failed Job has no completion time: like the table's column, its duration runs to now.
        JobCase{"failedMeasuresToNow", R"({"backoffLimit":0})",
                R"({"failed":1,"startTime":"2026-12-16T01:00:00Z","conditions":[
                    {"type":"Failed","status":"True","lastTransitionTime":"2026-12-16T01:02:05Z"}]})",
                {"Failed"}, "0/1", "3h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobSectionsRowsTest, ParallelismBackoffStartedAndPods)
{
    const auto model = buildSections("jobs.batch", R"({"metadata":{"name":"j","namespace":"ns"},
        "spec":{"parallelism":0,"backoffLimit":0,"selector":{"matchLabels":{"batch.kubernetes.io/controller-uid":"u1"}}},
        "status":{"startTime":"2026-12-16T03:00:00Z"}})");
    ASSERT_TRUE(model);
    const auto* card = findCard(*model, "Job");
    EXPECT_EQ(valueOf(card, "Parallelism"), "0");
    EXPECT_EQ(valueOf(card, "Backoff limit"), "0");
    EXPECT_EQ(valueOf(card, "Started"), "Dec 16, 2026, 03:00:00 (1h ago)");
    const auto pods = blocksOf<RelatedObjectsBlock>(*model);
    ASSERT_EQ(pods.size(), 1u);
    EXPECT_EQ(pods[0].labelSelector, "batch.kubernetes.io/controller-uid=u1");

    const auto plain = buildSections("jobs.batch", R"({"metadata":{"name":"j"},"spec":{"parallelism":1}})");
    EXPECT_EQ(valueOf(findCard(*plain, "Job"), "Parallelism"), std::nullopt);
    EXPECT_EQ(valueOf(findCard(*plain, "Job"), "Backoff limit"), "6");
    EXPECT_TRUE(blocksOf<RelatedObjectsBlock>(*plain).empty()) << "no selector: no pods card";
}

const char* node = R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1","uid":"n-1"},
  "spec":{"unschedulable":true,"taints":[{"key":"dedicated","value":"gpu","effect":"NoSchedule"},
          {"key":"dedicated","effect":"NoSchedule"},{"key":"dedicated","value":"","effect":"NoSchedule"}]},
  "status":{"capacity":{"pods":"110","hugepages-2Mi":"0","cpu":"4","hugepages-1Gi":"0","memory":"16Gi"},
            "allocatable":{"cpu":"3920m","memory":"15Gi"},
            "addresses":[{"type":"InternalIP","address":"192.168.49.3"},{"type":"Hostname","address":"worker-1"}],
            "nodeInfo":{"kubeletVersion":"v1.36.0","containerRuntimeVersion":"containerd://2.0.0","osImage":"Debian GNU/Linux 12",
                        "operatingSystem":"linux","architecture":"amd64","kernelVersion":"6.1.0-28-amd64",
                        "machineID":"m","systemUUID":"s","bootID":"b","kubeProxyVersion":""}}})";

TEST(NodeSectionsTest, BannerActionsSystemCapacityTaintsAndPods)
{
    const auto model = buildSections("nodes", node);
    ASSERT_TRUE(model);
    ASSERT_TRUE(std::holds_alternative<BannerItem>(model->blocks[0])) << "the cordon banner comes first";
    const auto actions = blocksOf<ActionsBlock>(*model);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].cordoned);
    EXPECT_EQ(actions[0].uid, "n-1");
    const auto pressure = blocksOf<NodePressureBlock>(*model);
    ASSERT_EQ(pressure.size(), 1u);
    EXPECT_EQ(pressure[0].allocatable.cpu, "3920m");
    EXPECT_EQ(pressure[0].allocatable.pods, std::nullopt);

    const auto* system = findCard(*model, "System");
    EXPECT_EQ(keysOf(system), (std::vector<std::string>{"Kubelet", "Runtime", "OS", "Kernel", "InternalIP", "Hostname"}));
    EXPECT_EQ(valueOf(system, "OS"), "Debian GNU/Linux 12 (linux/amd64)");
    const auto* capacity = findCard(*model, "Capacity");
    EXPECT_EQ(keysOf(capacity), (std::vector<std::string>{"cpu", "memory", "pods", "hugepages-1Gi", "hugepages-2Mi"}));
    EXPECT_EQ(valueOf(capacity, "cpu"), "3920m allocatable / 4 capacity");
    EXPECT_EQ(valueOf(capacity, "pods"), "\u2014 allocatable / 110 capacity");
    std::vector<std::string> taints;
    for (const auto& note : itemsOf<NoteItem>(*findCard(*model, "Taints")))
        taints.push_back(note.text);
    EXPECT_EQ(taints, (std::vector<std::string>{"dedicated=gpu:NoSchedule", "dedicated:NoSchedule", "dedicated=:NoSchedule"}));
    const auto pods = blocksOf<RelatedObjectsBlock>(*model);
    ASSERT_EQ(pods.size(), 1u);
    EXPECT_EQ(pods[0].fieldSelector, "spec.nodeName=worker-1");
    EXPECT_EQ(pods[0].namespaceName, std::nullopt);
}

TEST(NodeSectionsTest, NoStatusGivesAnEmptySystemCard)
{
    const auto model = buildSections("nodes", R"({"metadata":{"name":"n"}})");
    ASSERT_TRUE(model);
    EXPECT_FALSE(std::holds_alternative<BannerItem>(model->blocks[0]));
    ASSERT_NE(findCard(*model, "System"), nullptr);
    EXPECT_TRUE(findCard(*model, "System")->items.empty());
    EXPECT_EQ(findCard(*model, "Capacity"), nullptr);
    EXPECT_EQ(findCard(*model, "Taints"), nullptr);
    EXPECT_EQ(blocksOf<ActionsBlock>(*model)[0].uid, std::nullopt);
}

TEST(NamespaceSectionsTest, PhaseChipAndQuotasKeyedByTheLoad)
{
    const std::vector<std::tuple<const char*, std::string, StatusSeverity>> cases = {
        {R"({"phase":"Active"})", "Active", StatusSeverity::ok},
        {R"({"phase":"Terminating"})", "Terminating", StatusSeverity::terminating},
        {R"({"phase":"active"})", "active", StatusSeverity::unknown},
        {R"({})", "Unknown", StatusSeverity::unknown}};
    for (const auto& [status, text, severity] : cases) {
        const auto model = buildSections("namespaces", std::string(R"({"metadata":{"name":"shop"},"status":)") + status + "}",
                                         "2026-12-16T04:00:00Z", "load-7");
        ASSERT_TRUE(model);
        const auto chips = itemsOf<ChipRow>(*findCard(*model, "Status"));
        EXPECT_EQ(chips[0].chips[0], (SectionChip{text, severity})) << status;
        EXPECT_EQ(blocksOf<QuotasBlock>(*model)[0], (QuotasBlock{"shop", "load-7"}));
        // The dashboard's cards stand between the status and the quotas, given the row's name only.
        ASSERT_EQ(model->blocks.size(), 3u);
        EXPECT_EQ(std::get<NamespaceDashboardBlock>(model->blocks[1]), NamespaceDashboardBlock{"shop"});
        EXPECT_TRUE(std::holds_alternative<QuotasBlock>(model->blocks[2]));
    }
}

TEST(ByteSizeTest, Units)
{
    const std::vector<std::pair<std::int64_t, const char*>> cases = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {1048575, "1024.0 KiB"}, {1048576, "1.0 MiB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatByteSize(bytes), text);
}

TEST(SecretSectionsTest, KeysSortedTextualAndBinaryWithCopyTexts)
{
    // "cGFzcw==" is "pass"; "/w==" is the byte 0xFF (not UTF-8); "!!" is not base64.
    const auto model = buildSections("secrets", R"({"metadata":{"name":"db","namespace":"payments","uid":"s-1"},
        "type":"Opaque","immutable":true,"data":{"password":"cGFzcw==","Zeta":"","blob":"/w==","broken":"!!"}})");
    ASSERT_TRUE(model);
    const auto* card = findCard(*model, "Data \u00b7 4");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(valueOf(card, "Type"), "Opaque");
    EXPECT_EQ(valueOf(card, "Immutable"), "true");
    const auto keys = itemsOf<SecretKeyItem>(*card);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key, "Zeta");
    EXPECT_TRUE(keys[0].textual);
    EXPECT_EQ(keys[0].sizeText, "0 B");
    EXPECT_EQ(keys[1].key, "blob");
    EXPECT_FALSE(keys[1].textual);
    EXPECT_EQ(keys[1].copyText, "/w==");
    EXPECT_EQ(keys[1].copyHelp, "Copy value (base64 \u2014 binary data)");
    EXPECT_EQ(keys[2].key, "broken");
    EXPECT_FALSE(keys[2].textual);
    EXPECT_EQ(keys[2].sizeText, "0 B");
    EXPECT_EQ(keys[2].copyText, "!!");
    EXPECT_EQ(keys[3].key, "password");
    EXPECT_EQ(keys[3].copyText, "pass") << "a text value copies decoded";
    EXPECT_EQ(keys[3].copyHelp, "Copy value without revealing");
    EXPECT_EQ(model->identity, (watch::DetailIdentity{"kind-dev", "secrets", "s-1"}));

    const auto empty = buildSections("secrets", R"({"metadata":{"name":"e","namespace":"ns"}})");
    const auto* emptyCard = findCard(*empty, "Data \u00b7 0");
    ASSERT_NE(emptyCard, nullptr);
    EXPECT_EQ(valueOf(emptyCard, "Type"), "Opaque");
    EXPECT_EQ(itemsOf<NoteItem>(*emptyCard).at(0).text, "No data keys.");
    EXPECT_EQ(empty->identity->uid, "ns/e") << "without a uid the row's id names the Secret";
}

TEST(ConfigMapSectionsTest, TextKeysBeforeBinaryKeysWithByteSizes)
{
    const auto model = buildSections("configmaps", R"({"metadata":{"name":"c","namespace":"ns"},
        "data":{"b.conf":"é","a.conf":"line"},"binaryData":{"logo.png":"iVBORw==","bad":"***"}})");
    ASSERT_TRUE(model);
    const auto* card = findCard(*model, "Data \u00b7 4");
    ASSERT_NE(card, nullptr);
    const auto keys = itemsOf<ConfigMapKeyItem>(*card);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], (ConfigMapKeyItem{"a.conf", "4 B", std::string("line")}));
    EXPECT_EQ(keys[1], (ConfigMapKeyItem{"b.conf", "2 B", std::string("é")})) << "UTF-8 bytes, not characters";
    EXPECT_EQ(keys[2], (ConfigMapKeyItem{"bad (binary)", "0 B", std::nullopt}));
    EXPECT_EQ(keys[3], (ConfigMapKeyItem{"logo.png (binary)", "4 B", std::nullopt}));
    EXPECT_TRUE(itemsOf<NoteItem>(*card).empty());

    const auto empty = buildSections("configmaps", R"({"metadata":{"name":"c"},"immutable":true})");
    const auto* emptyCard = findCard(*empty, "Data \u00b7 0");
    EXPECT_EQ(keysOf(emptyCard), (std::vector<std::string>{"Immutable"}));
    EXPECT_EQ(itemsOf<NoteItem>(*emptyCard).at(0).text, "No data keys.");
}

} // namespace
} // namespace dorvane::test
