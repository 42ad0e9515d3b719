// The release record format on its own: Helm's dates, the unwrapping of a release Secret, the
// manifest split, the chart summary, the grouping of the ledger and the status scale.
#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/Gunzip.h"
#include "Dorvane/helm/HelmDecodeError.h"
#include "Dorvane/helm/HelmModel.h"
#include "Dorvane/helm/HelmSecretPayload.h"
#include "Platform/kube/models/JsonFields.h"
#include "tests/support/Gzip.h"
#include "tests/support/HelmReleaseSecret.h"
#include "tests/support/Json.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace dorvane::helm {
namespace {

using components::StatusSeverity;

// Goes through the list's own decoder, so `json` must be the text of exactly one object: it is
// pasted between the brackets of `items`. The item is returned by value, since the list it came
// from dies with the call.
HelmSecretMetaList::Item item(const std::string& json)
{
    auto list = HelmSecretMetaList::fromJSON(boost::json::parse(R"({"items":[)" + json + "]}"));
    return list.items->front();
}

// `data` is pasted in as JSON, not quoted as a string. A caller can therefore pass an object, or
// some other text that is itself valid JSON.
std::string secretBody(const std::string& data) { return R"({"kind":"Secret","data":)" + data + "}"; }

// Lets the decoder's exceptions through, so a test of a failing body can catch them itself.
HelmReleasePayload unwrap(const std::string& body)
{
    return HelmSecretPayload::Unwrapped::fromJSON(boost::json::parse(body)).payload;
}

} // namespace

TEST(HelmDates, ReadsHelmsTextsAndRefusesTheZeroTime)
{
    const auto tenElevenTwelve = kube::parseIso8601("2024-03-05T10:11:12Z");
    // Fractions of a second are dropped before comparing, so one expected time serves every
    // spelling in the list. 11:11:12.123456789+01:00 becomes 10:11:12.123456789 UTC and then
    // 10:11:12.
    const auto atSecond = [](kube::Timestamp t) { return std::chrono::floor<std::chrono::seconds>(t); };
    for (const char* text : {"2024-03-05T10:11:12Z", "2024-03-05T10:11:12.5Z", "2024-03-05T10:11:12.123456789Z",
                                   "2024-03-05T11:11:12.123456789+01:00", "2024-03-05T10:11:12.123456789012Z"}) {
        const auto date = HelmModel::parseDate(text);
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(atSecond(*date), *tenElevenTwelve) << text;
    }
    // The element type is spelt out because the list mixes `nullopt` with string literals. Besides
    // the absent, empty and malformed texts it refuses two well-formed times: Go's zero time in
    // year 1 and the Unix epoch. A date without a time of day is refused too.
    for (const std::optional<std::string>& text : std::initializer_list<std::optional<std::string>>{
             std::nullopt, "", "0001-01-01T00:00:00Z", "1970-01-01T00:00:00Z", "yesterday", "2024-03-05"})
        EXPECT_FALSE(HelmModel::parseDate(text)) << text.value_or("(none)");
    // One second after the epoch is a date again, which fixes the boundary at the epoch itself.
    EXPECT_TRUE(HelmModel::parseDate("1970-01-01T00:00:01Z"));
}

TEST(HelmReleaseSecret, UnwrapsTheRecord)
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
    // The payload keeps the zero time as the text Helm wrote. It is `parseDate` that turns such a
    // text into no date.
    EXPECT_EQ(payload.info->deleted, "0001-01-01T00:00:00Z");
}

TEST(HelmReleaseSecret, AFailureSaysWhatIsWrongWithTheRecord)
{
    // The Secret's data value of a record whose bytes are `member` (what gzip would hold).
    const auto secretOf = [](const std::string& member) {
        // Two layers of base64: Helm encodes the gzip bytes itself, and a Secret's data values are
        // base64 once more. With one layer missing, a row would fail at a different step from the
        // one it names.
        return secretBody(R"({"release":")" + kubetest::json::base64(kubetest::json::base64(member)) + R"("})");
    };
    const auto gzipOf = [](const std::string& text) { return kubetest::gzipCompress(text); };
    const std::string good = gzipOf(R"({"name":"web"})");
    // Overwrites four bytes that start `at` bytes before the end, lowest byte first, as gzip
    // stores its trailer. The last eight bytes are the CRC-32 and then the uncompressed length, so
    // 8 hits the checksum and 4 the length. 0x12345678 is written as 78 56 34 12. The change is
    // made on a copy, and `good` stays intact for the last check.
    auto withTrailer = [&](std::size_t at, std::uint32_t value) {
        std::string member = good;
        for (int i = 0; i < 4; ++i)
            member[member.size() - at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return member;
    };
    kubetest::HelmReleaseSpec spec;
    spec.name = "web";
    const std::string inner = kubetest::helmReleasePayload(kubetest::helmReleaseRecord(spec));
    // The break falls after eight characters, two whole base64 groups, so the newline itself is
    // the one thing wrong with the text. It sits in the inner layer; the outer base64 of that row
    // is valid.
    const std::string brokenLine = inner.substr(0, 8) + "\n" + inner.substr(8);

    // Each row breaks one layer and leaves those around it whole, so the text shows which layer
    // failed. Two bytes that are no gzip header still count as cut short, while forty count as not
    // compressed. The size row holds a 14-byte document whose trailer claims 67108865 bytes, one
    // over the limit, so the recorded length is enough for the refusal.
    const std::vector<std::pair<std::string, std::string>> table{
        {R"({"kind":"Secret"})", "The Secret holds no release record."},
        {secretBody(R"({"other":"eA=="})"), "The Secret holds no release record."},
        {secretBody(R"({"release":")" + kubetest::json::base64(brokenLine) + R"("})"),
         "The release record is not valid base64 text."},
        {secretOf(std::string(40, 'x')), "The release record is not gzip-compressed."},
        {secretOf("{}"), "The release record's compressed data is cut short."},
        {secretOf(withTrailer(8, 0x12345678)), "The release record's compressed data is damaged."},
        {secretOf(withTrailer(4, 64u * 1024 * 1024 + 1)), "The release record is larger than 64 MiB once decompressed."},
        {secretOf(gzipOf("release: web")), "The release record is not a JSON object."},
        {secretOf(gzipOf("[1]")), "The release record is not a JSON object."},
        {secretOf(gzipOf(R"({"version":"3"})")), "The release record's field \"version\" has an unexpected value."},
        {secretOf(gzipOf(R"({"info":{"status":7}})")),
         "The release record's field \"info.status\" has an unexpected value."},
        {secretBody(R"({"release":"not base64!"})"), "The Secret's data is not valid base64 text."},
        {secretBody("[]"), "The server's answer is not a readable Secret."},
        {"<html>", "The server's answer is not a readable Secret."},
    };
    for (const auto& [body, text] : table) {
        std::optional<std::string> shown;
        try {
            // Parsing belongs inside the `try`: the `<html>` row already fails there, before the
            // Secret is looked at.
            HelmSecretPayload::Unwrapped::fromJSON(kube::json::parseDocument(body));
        } catch (...) {
            // The failures come as different exception types, so the handler takes whatever was
            // thrown and leaves telling them apart to `payloadFailureText`.
            shown = payloadFailureText(std::current_exception());
        }
        // A body that decodes, or a failure without a text of its own, leaves `shown` empty and
        // appears as "(decoded)" in the mismatch.
        EXPECT_EQ(shown.value_or("(decoded)"), text) << body.substr(0, 60);
    }
    EXPECT_FALSE(payloadFailureText(std::make_exception_ptr(std::runtime_error("timed out"))))
        << "the request's own failures keep their text";
    // The untouched member decodes through the same helpers, so the rows above fail because of
    // their altered bytes and not because of how the Secret is built.
    EXPECT_EQ(unwrap(secretOf(good)).name, "web");
}

TEST(HelmReleaseSecret, TheRecordReadAsItInflatesIsTheRecordOfTheWholeDocument)
{
    // Escapes that straddle the 64 KiB runs the gzip reader hands out, in a manifest of several runs.
    std::string manifest;
    // The counter just numbers the names; the size ends the loop. 300 KiB is more than four runs
    // of 64 KiB, and the quotes, tabs and line breaks in each document become escapes in JSON.
    for (int i = 0; manifest.size() < 300 * 1024; ++i)
        manifest += "---\n# Source: web/templates/cm.yaml\nkind: ConfigMap\nmetadata:\n  name: cm-" + std::to_string(i) +
                    "\ndata:\n  quote: \"a \\\"b\\\" \u00e9\t\u2603\"\n";
    // `big` is a complete JSON string with its quotes and escapes, which is why the records below
    // insert it without quoting it again.
    const std::string big = kubetest::json::write(boost::json::value(manifest));
    const std::vector<std::string> records{
        R"({"name":"web","config":{"manifest":"kept in the values"},"manifest":)" + big + "}",
        R"({"manifest":"first","name":"web","manifest":)" + big + "}",
        R"({"manifest":)" + big + R"(,"manifest":null})",
        R"({"manif\u0065st":"by an escaped key","chart":{"values":{"manifest":["x"]}}})",
        R"({"manifest":""})",
        R"({"name":"no manifest"})",
    };
    for (const auto& record : records) {
        // The reference is a decode of the whole record in one piece, so the expected values need
        // not be written out for each record.
        const auto expected = HelmReleasePayload::fromJSON(boost::json::parse(record));
        const auto body = secretBody(R"({"release":")" +
                                     kubetest::json::base64(kubetest::json::base64(kubetest::gzipCompress(record))) + R"("})");
        const auto read = unwrap(body);
        EXPECT_EQ(read.manifest, expected.manifest) << record.substr(0, 60);
        EXPECT_EQ(read.name, expected.name) << record.substr(0, 60);
        EXPECT_EQ(read.config, expected.config) << record.substr(0, 60);
        // A record without a chart and a chart without values both give `nullopt`, so the
        // comparison never reads through a missing chart.
        const auto chartValues = [](const HelmReleasePayload& p) { return p.chart ? p.chart->values : std::nullopt; };
        EXPECT_EQ(chartValues(read), chartValues(expected)) << record.substr(0, 60);
    }
    // A manifest of the wrong type fails where the record is decoded, not where it is gathered.
    const auto wrong = secretBody(R"({"release":")" +
                                  kubetest::json::base64(kubetest::json::base64(kubetest::gzipCompress(R"({"manifest":{"a":1}})"))) +
                                  R"("})");
    // `ADD_FAILURE` covers the case where nothing is thrown. An exception that is not a
    // `HelmDecodeError` leaves the block and fails the test in GoogleTest.
    try {
        unwrap(wrong);
        ADD_FAILURE() << "a manifest object decoded";
    } catch (const HelmDecodeError& error) {
        EXPECT_EQ(error.field(), "manifest");
    }
}

TEST(HelmReleaseSecret, ARecordWithOnlyANameDecodesAndSummarisesAsUnknownChart)
{
    const auto payload = HelmReleasePayload::fromJSON(boost::json::parse(R"({"name":"bare","config":null})"));
    const ChartSummary summary(payload);
    // With neither name nor version the chart is a bare "?". With just a version the "?" stands in
    // for the name, giving "?-1.2.3".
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
    // The separators cut five pieces: an empty one before the first `---`, the ConfigMap, the
    // notes, one of blanks, and the last. The two blank pieces are dropped before numbering.
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0].index, 0);
    EXPECT_EQ(docs[0].source, "web/templates/cm.yaml");
    EXPECT_EQ(docs[0].kind, "ConfigMap");
    EXPECT_EQ(docs[0].name, "x") << "a four-space name under labels is not the object's";
    EXPECT_EQ(docs[0].title(), "ConfigMap \u00b7 x");
    EXPECT_TRUE(docs[0].showsSourceLine());
    // Without a kind the source path becomes the title, so the separate source line is left out
    // rather than repeating it. A document holding just its source comment still counts.
    EXPECT_EQ(docs[1].title(), "web/templates/notes.yaml");
    EXPECT_FALSE(docs[1].showsSourceLine());
    EXPECT_EQ(docs[1].text, "# Source: web/templates/notes.yaml");
    EXPECT_FALSE(docs[2].name) << "neither a top-level name nor one indented by four spaces";
    // The number is the index plus one among the documents kept: index 2 gives 3.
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
    // Of the eight items four are dropped: the version "v2", the missing name, the empty labels
    // and the empty object. The other four make three releases, because b/web has two revisions.
    ASSERT_EQ(releases.size(), 3u);
    EXPECT_EQ(releases[0].id(), "a/web");
    EXPECT_EQ(releases[1].id(), "a/zeta") << "namespace first, whatever the names";
    EXPECT_EQ(releases[1].newest().status, "unknown");
    // Without a uid, the namespace and the Secret's name serve as the identifier. A missing status
    // reads as "unknown", and the label "+1" as revision 1.
    EXPECT_EQ(releases[1].newest().uid, "a/sh.helm.release.v1.zeta.v1");
    EXPECT_EQ(releases[1].newest().revision, 1);
    ASSERT_EQ(releases[2].revisions.size(), 2u);
    // Revisions are compared as numbers. As text, "3" would rank above "12" and the older one
    // would come first.
    EXPECT_EQ(releases[2].revisions[0].revision, 12);
    EXPECT_EQ(releases[2].revisions[1].revision, 3);
    EXPECT_TRUE(releases[2].revisions[0].created);
    // A label of the wrong type fails the whole list, unlike an unreadable version text, which
    // costs just its own item.
    EXPECT_THROW(HelmSecretMetaList::fromJSON(boost::json::parse(R"({"items":[{"metadata":{"labels":{"version":3}}}]})")),
                 client::DecodingError);
    EXPECT_FALSE(HelmSecretMetaList::fromJSON(boost::json::parse(R"({"items":null})")).items);
}

TEST(HelmStatus, SeverityTable)
{
    // The match is case-sensitive: "Deployed" falls to unknown, like a status outside the scale.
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
