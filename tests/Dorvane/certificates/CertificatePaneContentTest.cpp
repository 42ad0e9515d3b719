// What the inventory pane and its small views show, worked out without a display: the list area,
// the summary strip and its sentence, coverage and finding chips, the relative expiry text, the
// horizon's geometry and the manual probe form's input.
#include "Dorvane/certificates/CertificateWidgetContent.h"
#include "Dorvane/certificates/CertificatesPaneContent.h"
#include "Dorvane/certificates/ExpiryHorizon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dorvane::certificates {
namespace {

using namespace std::chrono_literals;
using components::StatusSeverity;
using components::SystemColor;
using ::testing::ElementsAre;

const kube::Timestamp paneNow = *kube::parseIso8601("2026-12-16T10:00:00Z");

CertRecord expiring(std::string id, std::optional<kube::Timestamp::duration> left)
{
    CertRecord record;
    record.id = id;
    record.name = std::move(id);
    if (left)
        record.notAfter = paneNow + *left;
    return record;
}

TEST(CertificatePaneContent, SummarySentenceAndStatLabelsFollowTheThresholds)
{
    const CertInventorySummary summary{1, 2, 3, 0, 1, 12};
    EXPECT_EQ(CertificatesPaneContent::summarySentence(summary, {7, 28}),
              "12 certificates monitored: 1 expired, 2 not expired, at most 7 days remaining, 3 more than 7 and at most "
              "28 days remaining, 0 stale serving suspects, 1 bundle drifts.");
    EXPECT_THAT(CertificatesPaneContent::summarySentence({0, 0, 0, 0, 0, 1}, {3, 14}),
                ::testing::StartsWith("1 certificates monitored: 0 expired, 0 not expired, at most 3 days remaining"));
    std::vector<std::string> labels;
    for (const auto& stat : CertificatesPaneContent::stats(summary, {7, 28}))
        labels.push_back(stat.label);
    EXPECT_THAT(labels, ElementsAre("Expired", "0\u20137 days", "> 7 to \u2264 28 days", "Stale serving", "Bundle drift",
                                    "Monitored"));
    // A zero count is quiet whatever it means; a count without severity is primary.
    EXPECT_EQ((CertStatContent{0, "Expired", "xmark.seal", StatusSeverity::error}.countColor()), SystemColor::secondary);
    EXPECT_EQ((CertStatContent{3, "Expired", "xmark.seal", StatusSeverity::error}.countColor()), SystemColor::red);
    EXPECT_EQ((CertStatContent{3, "Monitored", "checkmark.seal", std::nullopt}.countColor()), SystemColor::primary);
}

TEST(CertificatePaneContent, RelativeExpiryTextAtItsBoundaries)
{
    struct Case {
        std::optional<kube::Timestamp::duration> offset;
        const char* text;
    };
    const std::vector<Case> cases{{59s, "in <1 min"},     {3599s, "in 59 min"},  {172799s, "in 47 h"},
                                  {172800s, "in 2 d"},    {-90s, "1 min ago"},   {0s, "now"},
                                  {std::nullopt, "\u2014"}, {-3 * 24h, "3 d ago"}, {500ms, "in <1 min"}};
    for (const auto& c : cases)
        EXPECT_EQ(relativeExpiryText(c.offset ? std::optional(paneNow + *c.offset) : std::nullopt, paneNow), c.text)
            << c.text;
}

TEST(CertificatePaneContent, CoverageChipsSayHowFarEachSourceWasRead)
{
    struct Case {
        CertSourceCoverage::State state;
        const char* text;
        const char* help;
        SystemColor icon;
    };
    const std::vector<Case> cases{
        {CertSourceCoverage::State::ok(0), "TLS Secrets \u00b7 0", "0 read from TLS Secrets", SystemColor::secondary},
        {CertSourceCoverage::State::error("HTTP 500: boom"), "TLS Secrets \u2014 error", "HTTP 500: boom", SystemColor::red},
        {CertSourceCoverage::State::denied(), "TLS Secrets \u2014 no access",
         "This role can't read TLS Secrets \u2014 the inventory is built from the remaining sources.", SystemColor::orange},
        {CertSourceCoverage::State::absent(), "TLS Secrets \u2014 not installed", "TLS Secrets isn't installed on this cluster.",
         SystemColor::tertiary},
    };
    for (const auto& c : cases) {
        const CertSourceCoverage source{"secrets", "TLS Secrets", "key.fill", c.state};
        const auto chip = CoverageChipContent::of(source);
        EXPECT_EQ(chip.text, c.text);
        EXPECT_EQ(chip.help, c.help);
        EXPECT_EQ(chip.iconColor, c.icon);
        EXPECT_EQ(chip.accessibilityText(source), std::string("TLS Secrets: ") + c.help);
    }
}

TEST(CertificatePaneContent, FindingChipsPreferAProbesVerdictOverTheSuspicion)
{
    using Verdict = CertProbeAttempt::Verdict::Case;
    auto attempt = [](Verdict verdict) {
        CertProbeAttempt a;
        a.verdict.kind = verdict;
        return a;
    };
    auto texts = [](const std::vector<FindingChip>& chips) {
        std::vector<std::string> out;
        for (const auto& chip : chips)
            out.push_back(chip.text);
        return out;
    };
    CertRecord record = expiring("r", 30 * 24h);
    record.stale = {true, 2, false};
    const auto stale = attempt(Verdict::staleServing);
    const auto matched = attempt(Verdict::matchesSecret);
    EXPECT_THAT(texts(findingChips(record, &matched)), ElementsAre("stale? 2 pods"));
    EXPECT_THAT(texts(findingChips(record, &stale)), ElementsAre("stale \u2014 confirmed"));
    record.stale = {true, 1, false};
    EXPECT_THAT(texts(findingChips(record, nullptr)), ElementsAre("stale? 1 pod"));
    record.stale = {true, 1, true};
    record.drift = driftedDrift("x");
    record.cr.emplace();
    record.crSecretMismatch = true;
    record.insecureSkipTLSVerify = true;
    CertConsumer consumer;
    consumer.namespaceName = "shop";
    consumer.pod = "web-0";
    record.consumers.push_back(consumer);
    EXPECT_THAT(texts(findingChips(record, nullptr)),
                ElementsAre("stale \u2014 subPath", "drift", "CR \u2260 Secret", "no reload", "verify off"));
    record.cr->ready = false;
    const auto drift = attempt(Verdict::bundleDrift);
    const auto chips = findingChips(record, &drift);
    EXPECT_THAT(texts(chips), ElementsAre("stale \u2014 subPath", "drift \u2014 confirmed", "not Ready", "CR \u2260 Secret",
                                          "no reload", "verify off"));
    EXPECT_EQ(chips[4].severity, StatusSeverity::inactive);
}

TEST(CertificatePaneContent, ManualProbeFormReadsItsPortAsADecimalOr443)
{
    const std::vector<std::pair<const char*, std::int64_t>> cases{
        {"", 443}, {"abc", 443}, {" 443", 443}, {"+8443", 8443}, {"0", 0}, {"-5", -5}, {"8443 ", 443}, {"99999999999999999999", 443}};
    for (const auto& [text, port] : cases)
        EXPECT_EQ(manualProbePort(text), port) << text;
    EXPECT_EQ(manualProbeHost(" \t web.example.com \t"), "web.example.com");
    EXPECT_EQ(manualProbeHost("   "), "");
    EXPECT_EQ(manualProbeServerName(" "), std::optional<std::string>(" "));
    EXPECT_EQ(manualProbeServerName(""), std::nullopt);
}

TEST(CertificatePaneContent, ProbeResultShowsTheErrorAloneOrTheVerdictWithTheServedFacts)
{
    auto date = [](kube::Timestamp) { return std::string("DATE"); };
    auto time = [](kube::Timestamp) { return std::string("10:00:00"); };
    CertProbeAttempt attempt;
    attempt.verdict.kind = CertProbeAttempt::Verdict::Case::staleServing;
    attempt.verdict.text = "because";
    attempt.servedSubjectCN = "web";
    attempt.servedFingerprint = "0123456789abcdef0123";
    attempt.servedNotAfter = paneNow;
    attempt.servedChainCount = 1;
    auto shown = ProbeResultContent::of(attempt, date, time);
    EXPECT_EQ(shown.verdict.text, "STALE \u2014 renewed but not reloaded");
    EXPECT_EQ(shown.explanation, "because");
    ASSERT_EQ(shown.rows.size(), 3u);
    EXPECT_EQ(shown.rows[1].value, "DATE");
    EXPECT_EQ(shown.rows[2].value, "0123456789abcdef\u2026");
    EXPECT_EQ(shown.footer, "Captured 10:00:00 \u00b7 1 certificate in chain");
    attempt.servedFingerprint = "abc";
    attempt.servedChainCount = 2;
    shown = ProbeResultContent::of(attempt, date, time);
    EXPECT_EQ(shown.rows[2].value, "abc\u2026");
    EXPECT_EQ(shown.footer, "Captured 10:00:00 \u00b7 2 certificates in chain");
    attempt.errorMessage = "refused";
    shown = ProbeResultContent::of(attempt, date, time);
    EXPECT_EQ(shown.error, "refused");
    EXPECT_TRUE(shown.rows.empty());
}

TEST(ExpiryHorizonGeometry, PlacesMarkersByTheTimeLeftAndGathersTheExpired)
{
    std::vector<CertRecord> records;
    for (int i = 0; i < 7; ++i)
        records.push_back(expiring("ok" + std::to_string(i), (10 + i) * 24h));
    records.push_back(expiring("expired", -2 * 24h)); // position 7
    records.push_back(expiring("at-now", 0s));
    records.push_back(expiring("at-90", 90 * 24h));
    records.push_back(expiring("beyond", 90 * 24h + 1s));
    records.push_back(expiring("none", std::nullopt));
    const auto horizon = ExpiryHorizon::of(records, paneNow);
    EXPECT_EQ(horizon.horizonRecords.size(), 10u);
    EXPECT_EQ(horizon.expiredCount, 1);
    EXPECT_EQ(horizon.beyondCount, 1);
    EXPECT_EQ(horizon.summaryText(),
              "Expiry horizon: 10 certificates expire within 90 days, 1 already expired, 1 expire later.");

    const double width = 1000, zone = 80;
    const auto markers = horizon.markers(width, paneNow, [](kube::Timestamp) { return std::string("when"); });
    EXPECT_DOUBLE_EQ(markers[7].x, 0.5 * zone);
    EXPECT_DOUBLE_EQ(markers[7].y, 14);
    EXPECT_DOUBLE_EQ(markers[8].x, zone);
    EXPECT_DOUBLE_EQ(markers[9].x, width - 3);
    EXPECT_DOUBLE_EQ(markers[0].y, 0);
    EXPECT_EQ(markers[7].help, "expired \u2014 when (Expired)");

    const auto scale = horizon.scale(width);
    ASSERT_EQ(scale.size(), 5u);
    EXPECT_EQ(scale[4].text, "1 beyond");
    EXPECT_DOUBLE_EQ(scale[4].x, width - 110);
    EXPECT_DOUBLE_EQ(scale[1].x, zone + (width - zone) / 3 - 14);
    EXPECT_EQ(ExpiryHorizon::of({}, paneNow).summaryText(), "Expiry horizon: 0 certificates expire within 90 days.");
    EXPECT_EQ(ExpiryHorizon::of({}, paneNow).scale(width).size(), 4u);
}

} // namespace
} // namespace dorvane::certificates
