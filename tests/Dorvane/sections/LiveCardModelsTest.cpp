#include "Dorvane/sections/EndpointsModel.h"
#include "Dorvane/sections/QuotasModel.h"
#include "Dorvane/sections/RelatedObjectsModel.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace dorvane::sections {
namespace {

TEST(RelatedObjectsModelTest, TaskIdNamesTheListOnly)
{
    RelatedObjectsBlock block{"Pods", "pods", std::string("web"), std::string("app=web"), std::nullopt, std::string("u"), "none"};
    EXPECT_EQ(RelatedObjectsModel::taskID(block), "pods|web|app=web|");
    block.namespaceName.reset();
    block.fieldSelector = "spec.nodeName=n1";
    EXPECT_EQ(RelatedObjectsModel::taskID(block), "pods|*|app=web|spec.nodeName=n1");
}

TEST(RelatedObjectsModelTest, SummaryTakesTheFirstThreeDefaultColumnsButTheName)
{
    const std::vector<watch::TableColumnDefinition> columns = {
        {"Name", "string", std::string("name"), {}, 0}, {"Ready", "string", {}, {}, 0},
        {"Status", "string", {}, {}, 0},               {"IP", "string", {}, {}, 1},
        {"Restarts", "string", {}, {}, std::nullopt},  {"Age", "string", {}, {}, 0}};
    watch::RowItem row;
    row.cells = {"web-0", "1/1", "Running", "10.0.0.1", std::int64_t(0), "3d"};
    EXPECT_EQ(RelatedObjectsModel::rowSummary(columns, row), "1/1 \u00b7 Running \u00b7 0");
    row.cells = {"web-0", "1/1"}; // fewer cells than columns: the missing parts are skipped
    EXPECT_EQ(RelatedObjectsModel::rowSummary(columns, row), "1/1");
    row.cells = {"web-0", nullptr, "", "x", ""};
    EXPECT_EQ(RelatedObjectsModel::rowSummary(columns, row), "");
    EXPECT_EQ(RelatedObjectsModel::rowSummary({}, row), "");
}

TEST(RelatedObjectsModelTest, WithoutWatcherLoadingOrNotServed)
{
    const RelatedObjectsBlock block{"Jobs", "jobs.batch", std::string("ns"), {}, {}, {}, "No jobs."};
    const auto loading = RelatedObjectsModel::project(block, nullptr, false);
    EXPECT_EQ(loading.content, RelatedObjectsModel::Display::Content::loading);
    EXPECT_EQ(loading.text, "Loading\u2026");
    EXPECT_EQ(loading.title, "Jobs");
    const auto notServed = RelatedObjectsModel::project(block, nullptr, true);
    EXPECT_EQ(notServed.text, "Not served by this cluster.");
}

TEST(EndpointsModelTest, FlattensSlicesInOrderWithConditionDefaults)
{
    const auto list = boost::json::parse(R"({"items":[
        {"endpoints":[{"addresses":["10.0.0.1"],"conditions":{"ready":true},"targetRef":{"kind":"Pod","name":"web-0","namespace":"shop"},"nodeName":"w1"},
                      {"addresses":["10.0.0.2","10.0.0.3"],"conditions":{"ready":false,"terminating":true}}]},
        {"ports":[{"port":80}],"endpoints":[{"conditions":{},"targetRef":{"kind":"Node","name":"w2"}},{"addresses":["fd00::1"]}]},
        {}]})");
    const auto lines = EndpointsModel::flatten(list);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].id, 0);
    EXPECT_EQ(lines[0].podName, "web-0");
    EXPECT_EQ(lines[0].nodeName, "w1");
    EXPECT_EQ(lines[1].addresses, "10.0.0.2, 10.0.0.3");
    EXPECT_FALSE(lines[1].ready);
    EXPECT_TRUE(lines[1].terminating);
    EXPECT_TRUE(lines[2].ready) << "no ready condition counts as ready";
    EXPECT_EQ(lines[2].podName, std::nullopt) << "only Pod targets link";
    EXPECT_EQ(lines[3].id, 3);
    EXPECT_TRUE(EndpointsModel::flatten(boost::json::parse("{}")).empty());
    EXPECT_THROW(EndpointsModel::flatten(boost::json::parse(R"({"items":[{"endpoints":[{"addresses":"x"}]}]})")),
                 kube::DecodingError);
}

TEST(EndpointsModelTest, WhatTheCardSays)
{
    using Content = EndpointsModel::Display::Content;
    const EndpointsBlock selected{"web", std::string("shop"), true, "k"};
    const EndpointsBlock manual{"web", std::string("shop"), false, "k"};
    EndpointsModel::Line notReady;
    notReady.ready = false;
    EndpointsModel::Line ready;

    EXPECT_EQ(EndpointsModel::project(selected, {}, std::nullopt, false, true).content, Content::loading);
    // Not connected is not "no pods": the card says so instead of blaming the selector.
    const auto offline = EndpointsModel::project(selected, {}, std::nullopt, false, false);
    EXPECT_EQ(offline.content, Content::notConnected);
    EXPECT_FALSE(offline.banner);
    EXPECT_EQ(EndpointsModel::project(selected, {}, std::nullopt, true, true).banner->text,
              "No endpoints \u2014 the selector matches no pods.");
    EXPECT_EQ(EndpointsModel::project(manual, {}, std::nullopt, true, true).text, "No endpoints.");
    EXPECT_EQ(EndpointsModel::project(selected, {notReady, notReady}, std::nullopt, true, true).banner->text,
              "No ready endpoints \u2014 traffic to this service has nowhere to go.");
    EXPECT_FALSE(EndpointsModel::project(selected, {notReady, ready}, std::nullopt, true, true).banner);
    EXPECT_FALSE(EndpointsModel::project(manual, {notReady}, std::nullopt, true, true).banner);
    const auto failed = EndpointsModel::project(selected, {ready}, std::string("HTTP 403: forbidden"), true, true);
    EXPECT_EQ(failed.content, Content::error);
    EXPECT_EQ(failed.title, "Endpoints \u00b7 1") << "the title keeps the stored count above the error";
}

TEST(QuotasModelTest, DecodesQuotasInServerOrderWithSortedRows)
{
    const auto quotas = QuotasModel::decode(boost::json::parse(R"({"items":[
        {"metadata":{"name":"compute"},"status":{"hard":{"requests.cpu":"4","pods":"20","limits.cpu":"8"},"used":{"pods":"5","requests.cpu":"500m"}}},
        {"metadata":{"name":"new"}},
        {"status":{"hard":{"services":"10"},"used":{"services":"2"}}}]})"));
    ASSERT_EQ(quotas.size(), 3u);
    EXPECT_EQ(quotas[0].name, "compute");
    ASSERT_EQ(quotas[0].rows.size(), 3u);
    EXPECT_EQ(quotas[0].rows[0], (KeyValueItem{"limits.cpu", "0 / 8", true}));
    EXPECT_EQ(quotas[0].rows[1], (KeyValueItem{"pods", "5 / 20", true}));
    EXPECT_EQ(quotas[0].rows[2], (KeyValueItem{"requests.cpu", "500m / 4", true}));
    EXPECT_TRUE(quotas[1].rows.empty());
    EXPECT_EQ(quotas[2].name, std::nullopt);
}

} // namespace
} // namespace dorvane::sections
