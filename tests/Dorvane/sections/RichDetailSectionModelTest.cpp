#include "Dorvane/sections/RichDetailSectionModel.h"

#include "tests/Dorvane/sections/SectionModelQueries.h"

#include <gtest/gtest.h>

namespace dorvane::test {
namespace {

using SectionKind = RichDetailSectionModel::SectionKind;

TEST(RichDetailSectionModelTest, DispatchesByExactKindAndApiVersion)
{
    const std::vector<std::tuple<const char*, const char*, std::optional<SectionKind>>> cases = {
        {"pods", "v1", SectionKind::podMetrics},
        {"deployments.apps", "apps/v1", SectionKind::deployment},
        {"deployments.apps", "apps/v1beta2", std::nullopt},
        {"cronjobs.batch", "batch/v1", SectionKind::cronJob},
        {"cronjobs.batch", "batch/v1beta1", std::nullopt},
        {"ingresses.networking.k8s.io", "networking.k8s.io/v1", SectionKind::ingress},
        {"events", "v1", std::nullopt},
        {"widgets.example.com", "example.com/v1", std::nullopt},
        {"Secrets", "v1", std::nullopt}};
    for (const auto& [kindID, apiVersion, expected] : cases)
        EXPECT_EQ(RichDetailSectionModel::sectionKind(kindID, apiVersion), expected) << kindID << " " << apiVersion;
}

TEST(RichDetailSectionModelTest, NothingWithoutBodyOrWhenTheBodyDoesNotDecode)
{
    const std::string good = R"({"metadata":{"name":"web","namespace":"shop"},"spec":{"replicas":2}})";
    EXPECT_TRUE(buildSections("deployments.apps", good));

    client::ResourceKind deployments;
    deployments.group = "apps";
    deployments.version = "v1";
    deployments.resource = "deployments";
    RichDetailSectionModel::Input input{deployments, rowFor(good), std::nullopt, "k", "", at("2026-12-16T04:00:00Z"), {}};
    EXPECT_FALSE(RichDetailSectionModel::build(input)) << "no body loaded yet";

    const std::vector<const char*> broken = {
        "not json",
        R"({"metadata":{"name":"web","creationTimestamp":"yesterday"}})",
        R"({"metadata":{"name":"web"},"spec":{"replicas":"two"}})",
        R"({"metadata":{"name":"web"},"spec":{"selector":{"matchLabels":{"app":1}}}})",
        R"([1,2])"};
    for (const char* body : broken) {
        input.rawJSON = body;
        EXPECT_FALSE(RichDetailSectionModel::build(input)) << body;
    }
    EXPECT_FALSE(buildSections("nodes", R"({"metadata":{"name":"n","creationTimestamp":"12/16/2026"}})"));
}

TEST(RichDetailSectionModelTest, PodsGetTheirUsageCardWithoutAnyBody)
{
    client::ResourceKind pods;
    pods.version = "v1";
    pods.resource = "pods";
    watch::RowItem row;
    row.name = "web-0";
    row.namespaceName = "shop";
    RichDetailSectionModel::Input input{pods, row, std::nullopt, "k", "", at("2026-12-16T04:00:00Z"), {}};
    const auto model = RichDetailSectionModel::build(input);
    ASSERT_TRUE(model);
    EXPECT_EQ(blocksOf<MetricsBlock>(*model).at(0), (MetricsBlock{false, "shop", "web-0"}));
    input.row.namespaceName.reset();
    EXPECT_FALSE(RichDetailSectionModel::build(input));
}

TEST(RichDetailSectionModelTest, SecretIdentityFollowsContextKindAndUid)
{
    const auto a = buildSections("secrets", R"({"metadata":{"name":"a","namespace":"ns","uid":"uid-a"}})");
    const auto b = buildSections("secrets", R"({"metadata":{"name":"b","namespace":"ns","uid":"uid-b"}})");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->identity, b->identity);
    EXPECT_EQ(a->identity->context, "kind-dev");
}

} // namespace
} // namespace dorvane::test
