// The release record format on its own: Helm's dates, the unwrapping of a release Secret, the
// manifest split, the chart summary, the grouping of the ledger and the status scale.
#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/Gunzip.h"
#include "Dorvane/helm/HelmDecodeError.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/HelmSecretPayload.h"
#include "tests/support/HelmReleaseSecret.h"
#include "tests/support/Json.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace dorvane::helm {
namespace {

using components::StatusSeverity;

HelmSecretMetaList::Item item(const std::string& json)
{
    auto list = HelmSecretMetaList::fromJSON(boost::json::parse(R"({"items":[)" + json + "]}"));
    return list.items->front();
}

std::string secretBody(const std::string& data) { return R"({"kind":"Secret","data":)" + data + "}"; }

HelmReleasePayload unwrap(const std::string& body)
{
    return HelmSecretPayload::Unwrapped::fromJSON(boost::json::parse(body)).payload;
}

} // namespace

TEST(HelmDates, ReadsHelmsTextsAndRefusesTheZeroTime)
{
    const auto tenElevenTwelve = kube::parseIso8601("2024-03-05T10:11:12Z");
    const auto atSecond = [](kube::Timestamp t) { return std::chrono::floor<std::chrono::seconds>(t); };
    for (const char* text : {"2024-03-05T10:11:12Z", "2024-03-05T10:11:12.5Z", "2024-03-05T10:11:12.123456789Z",
                                   "2024-03-05T11:11:12.123456789+01:00", "2024-03-05T10:11:12.123456789012Z"}) {
        const auto date = HelmModel::parseDate(text);
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(atSecond(*date), *tenElevenTwelve) << text;
    }
    for (const std::optional<std::string>& text : std::initializer_list<std::optional<std::string>>{
             std::nullopt, "", "0001-01-01T00:00:00Z", "1970-01-01T00:00:00Z", "yesterday", "2024-03-05"})
        EXPECT_FALSE(HelmModel::parseDate(text)) << text.value_or("(none)");
    EXPECT_TRUE(HelmModel::parseDate("1970-01-01T00:00:01Z"));
}

TEST(HelmReleaseSecret, UnwrapsTheRecordOrNamesTheLayerThatFails)
{
    kubetest::HelmReleaseSpec spec;
    spec.name = "web";
    spec.namespaceName = "apps";
    spec.version = 3;
    spec.chartName = "web";
    spec.chartVersion = "1.2.3";
    spec.lastDeployed = "2024-03-05T10:11:12.123456789Z";
    const auto record = kubetest::helmReleaseRecord(spec);
    const auto secret = kubetest::helmReleaseSecret(record, "2024-03-05T10:11:12Z");
    const auto payload = unwrap(kubetest::json::write(secret));
    EXPECT_EQ(payload.name, "web");
    EXPECT_EQ(payload.version, 3);
    EXPECT_EQ(ChartSummary(payload).chart, "web-1.2.3");
    EXPECT_EQ(payload.info->deleted, "0001-01-01T00:00:00Z");

    auto failure = [](const std::string& body) -> std::string {
        try {
            unwrap(body);
        } catch (const HelmDecodeError& error) {
            return error.description();
        } catch (const client::GunzipError& error) {
            return std::string("gzip: ") + error.what();
        } catch (const client::DecodingError&) {
            return "json";
        }
        return "decoded";
    };
    const std::string inner = kubetest::helmReleasePayload(record);
    EXPECT_EQ(failure(R"({"kind":"Secret"})"), "missingPayload");
    EXPECT_EQ(failure(secretBody(R"({"other":"eA=="})")), "missingPayload");
    // A line break inside the inner base64 text.
    const std::string broken = inner.substr(0, 8) + "\n" + inner.substr(8);
    EXPECT_EQ(failure(secretBody(R"({"release":")" + kubetest::json::base64(broken) + R"("})")), "badEncoding");
    EXPECT_EQ(failure(secretBody(R"({"release":")" + kubetest::json::base64(kubetest::json::base64(std::string(40, 'x'))) +
                                 R"("})")),
              "gzip: The data is not a gzip member.");
    EXPECT_EQ(failure(secretBody(R"({"release":"not base64!"})")), "json") << "the Secret's own base64 fails the body";
    EXPECT_EQ(failure(secretBody(R"({"release":")" + kubetest::json::base64(kubetest::json::base64("{}")) + R"("})")),
              "gzip: The gzip member is truncated.");
}

TEST(HelmReleaseSecret, ARecordWithOnlyANameDecodesAndSummarisesAsUnknownChart)
{
    const auto payload = HelmReleasePayload::fromJSON(boost::json::parse(R"({"name":"bare","config":null})"));
    const ChartSummary summary(payload);
    EXPECT_EQ(summary.chart, "?");
    EXPECT_FALSE(summary.appVersion);
    EXPECT_FALSE(summary.lastDeployed);
    EXPECT_EQ(ChartSummary(HelmReleasePayload::fromJSON(boost::json::parse(R"({"chart":{"metadata":{"version":"1.2.3"}}})")))
                  .chart,
              "?-1.2.3");
    EXPECT_THROW(HelmReleasePayload::fromJSON(boost::json::parse(R"({"version":"3"})")), client::DecodingError);
}

TEST(HelmManifest, SplitsIntoTitledDocuments)
{
    const auto docs = HelmModel::splitManifest(
        "---\n# Source: web/templates/cm.yaml\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  labels:\n    name: inner\n"
        "  name: x\ndata: {}\n---\n# Source: web/templates/notes.yaml\n\n---\n  \n---\nname: top\nmetadata:\n    name: deep\n");
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0].index, 0);
    EXPECT_EQ(docs[0].source, "web/templates/cm.yaml");
    EXPECT_EQ(docs[0].kind, "ConfigMap");
    EXPECT_EQ(docs[0].name, "x") << "a four-space name under labels is not the object's";
    EXPECT_EQ(docs[0].title(), "ConfigMap \u00b7 x");
    EXPECT_TRUE(docs[0].showsSourceLine());
    EXPECT_EQ(docs[1].title(), "web/templates/notes.yaml");
    EXPECT_FALSE(docs[1].showsSourceLine());
    EXPECT_EQ(docs[1].text, "# Source: web/templates/notes.yaml");
    EXPECT_FALSE(docs[2].name) << "neither a top-level name nor one indented by four spaces";
    EXPECT_EQ(docs[2].title(), "Document 3");
    EXPECT_TRUE(HelmModel::splitManifest("").empty());
    EXPECT_TRUE(HelmModel::splitManifest("---\n\n---\n   \n").empty());
}

TEST(HelmLedger, GroupsSecretsIntoReleasesNewestFirst)
{
    const std::vector<HelmSecretMetaList::Item> items{
        item(R"({"metadata":{"name":"sh.helm.release.v1.web.v3","namespace":"b","uid":"u3",
                 "labels":{"name":"web","version":"3","status":"deployed"}}})"),
        item(R"({"metadata":{"name":"sh.helm.release.v1.web.v12","namespace":"b","uid":"u12",
                 "creationTimestamp":"2024-03-05T10:11:12Z","labels":{"name":"web","version":"12","status":"superseded"}}})"),
        item(R"({"metadata":{"name":"bad-version","namespace":"b","labels":{"name":"x","version":"v2"}}})"),
        item(R"({"metadata":{"name":"no-name","namespace":"b","labels":{"version":"2"}}})"),
        item(R"({"metadata":{"name":"no-labels","namespace":"b","labels":{}}})"),
        item(R"({"metadata":{"name":"sh.helm.release.v1.zeta.v1","namespace":"a","labels":{"name":"zeta","version":"+1"}}})"),
        item(R"({"metadata":{"name":"sh.helm.release.v1.web.v1","namespace":"a","uid":"a1","labels":{"name":"web","version":"1"}}})"),
        item(R"({})"),
    };
    const auto releases = HelmModel::groupReleases(items);
    ASSERT_EQ(releases.size(), 3u);
    EXPECT_EQ(releases[0].id(), "a/web");
    EXPECT_EQ(releases[1].id(), "a/zeta") << "namespace first, whatever the names";
    EXPECT_EQ(releases[1].newest().status, "unknown");
    EXPECT_EQ(releases[1].newest().uid, "a/sh.helm.release.v1.zeta.v1");
    EXPECT_EQ(releases[1].newest().revision, 1);
    ASSERT_EQ(releases[2].revisions.size(), 2u);
    EXPECT_EQ(releases[2].revisions[0].revision, 12);
    EXPECT_EQ(releases[2].revisions[1].revision, 3);
    EXPECT_TRUE(releases[2].revisions[0].created);
    EXPECT_THROW(HelmSecretMetaList::fromJSON(boost::json::parse(R"({"items":[{"metadata":{"labels":{"version":3}}}]})")),
                 client::DecodingError);
    EXPECT_FALSE(HelmSecretMetaList::fromJSON(boost::json::parse(R"({"items":null})")).items);
}

TEST(HelmStatus, SeverityTable)
{
    const std::vector<std::pair<std::string, StatusSeverity>> table{
        {"deployed", StatusSeverity::ok},          {"failed", StatusSeverity::error},
        {"superseded", StatusSeverity::inactive},  {"uninstalled", StatusSeverity::inactive},
        {"uninstalling", StatusSeverity::terminating}, {"pending-install", StatusSeverity::progressing},
        {"pending-upgrade", StatusSeverity::progressing}, {"pending-rollback", StatusSeverity::progressing},
        {"unknown", StatusSeverity::unknown},      {"Deployed", StatusSeverity::unknown},
    };
    for (const auto& [status, severity] : table)
        EXPECT_EQ(helmStatusSeverity(status), severity) << status;
    EXPECT_EQ(detailTabFromRaw("Values"), HelmModel::DetailTab::values);
    EXPECT_FALSE(detailTabFromRaw("values"));
}

} // namespace dorvane::helm
