#include "Dorvane/dashboard/TopConsumersModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvane::dashboard {
namespace {

MetricsSample sample(double cores, double mebibytes)
{
    return {static_cast<std::int64_t>(cores * 1e9), mebibytes * 1048576};
}

std::vector<std::string> listed(const std::vector<TopConsumersModel::Row>& rows,
                                std::string (*value)(const TopConsumersModel::Row&))
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.name + " " + value(row));
    return out;
}

TEST(TopConsumersModelTest, RanksTheNamespacesPodsByCPUAndByMemory)
{
    const MetricsStore::Samples samples = {
        {"team-a/web-1", sample(0.5, 100)},  {"team-a/web-2", sample(0.2, 300)}, {"team-a/db-0", sample(0.9, 50)},
        {"team-a/job-x", sample(0.05, 10)},  {"team-a2/hog", sample(8, 9000)},   {"team/hog", sample(8, 9000)},
        {"team-b/other", sample(4, 4000)},
    };
    const auto rows = TopConsumersModel::rowsOf("team-a", samples);
    ASSERT_EQ(rows.size(), 4u) << "only keys that begin with the namespace and a slash";
    EXPECT_EQ(listed(TopConsumersModel::topByCPU(rows), &TopConsumersModel::cpuText),
              (std::vector<std::string>{"db-0 900m", "web-1 500m", "web-2 200m"}));
    EXPECT_EQ(listed(TopConsumersModel::topByMemory(rows), &TopConsumersModel::memoryText),
              (std::vector<std::string>{"web-2 300Mi", "web-1 100Mi", "db-0 50Mi"}));
    EXPECT_TRUE(TopConsumersModel::rowsOf("team-c", samples).empty());
}

TEST(TopConsumersModelTest, ShortListsEqualValuesAndTheValueTexts)
{
    const MetricsStore::Samples samples = {{"ns/a", {100'000, 1048575}}, {"ns/b", {250'000'000, 268435456}}, {"ns/c", {100'000, 1048575}}};
    const auto rows = TopConsumersModel::rowsOf("ns", samples);
    // Two pods tie on both values: they keep the store's order in both lists.
    EXPECT_EQ(listed(TopConsumersModel::topByCPU(rows), &TopConsumersModel::cpuText),
              (std::vector<std::string>{"b 250m", "a 1m", "c 1m"}));
    EXPECT_EQ(listed(TopConsumersModel::topByMemory(rows), &TopConsumersModel::memoryText),
              (std::vector<std::string>{"b 256Mi", "a 0Mi", "c 0Mi"}));
    EXPECT_EQ(TopConsumersModel::cpuText({"idle", {0, 0}}), "0m");
    EXPECT_EQ(TopConsumersModel::topByCPU({}).size(), 0u);
}

} // namespace
} // namespace dorvane::dashboard
