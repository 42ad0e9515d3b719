// Expiry bands, thresholds from the user defaults, the summary counts and the serving target.
#include "Dorvane/certificates/CertExpiryBand.h"
#include "Dorvane/certificates/CertThresholds.h"
#include "Dorvane/certificates/InventorySummary.h"
#include "Dorvane/certificates/ServingTarget.h"
#include "Platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace dorvane::certificates {
namespace {

using namespace std::chrono_literals;

const kube::Timestamp gradingNow = *kube::parseIso8601("2026-12-16T10:00:00Z");

TEST(CertExpiryBandText, ClassifiesAtTheBoundaries)
{
    struct Case {
        std::chrono::seconds left;
        CertExpiryBand band;
    };
    const std::vector<Case> cases{{-1s, CertExpiryBand::expired},          {0s, CertExpiryBand::critical},
                                  {7 * 24h, CertExpiryBand::critical},     {7 * 24h + 1s, CertExpiryBand::warning},
                                  {28 * 24h, CertExpiryBand::warning},     {28 * 24h + 1s, CertExpiryBand::ok},
                                  {std::chrono::seconds(7 * 86400 + 43200), CertExpiryBand::warning}};
    for (const auto& c : cases)
        EXPECT_EQ(classify(gradingNow + c.left, gradingNow, 7, 28), c.band) << c.left.count();
    EXPECT_EQ(classify(std::nullopt, gradingNow, 7, 28), CertExpiryBand::unknown);
    EXPECT_EQ(classify(gradingNow, gradingNow, 0, 0), CertExpiryBand::critical);
}

TEST(CertExpiryBandText, TitlesLegendsAndShortLabels)
{
    EXPECT_EQ(shortLabel(CertExpiryBand::critical, 7, 28), "0\u20137 days");
    EXPECT_EQ(shortLabel(CertExpiryBand::warning, 7, 28), "> 7 to \u2264 28 days");
    EXPECT_EQ(legend(CertExpiryBand::critical, 7, 28), "not expired, at most 7 days remaining");
    EXPECT_EQ(legend(CertExpiryBand::warning, 7, 28), "more than 7 and at most 28 days remaining");
    for (auto band : {CertExpiryBand::expired, CertExpiryBand::ok, CertExpiryBand::unknown})
        EXPECT_EQ(legend(band, 7, 28), shortLabel(band, 7, 28));
    EXPECT_EQ(title(CertExpiryBand::warning), "Expiring soon");
    EXPECT_EQ(title(CertExpiryBand::unknown), "No expiry data");
}

TEST(CertThresholdsStored, WholeNumbersOnlyThenClamped)
{
    const auto file = std::filesystem::temp_directory_path() / ("dorvane-thresholds-" + std::to_string(std::random_device{}()) + ".json");
    {
        UserDefaults defaults(file);
        EXPECT_EQ(CertThresholds::stored(&defaults), (CertThresholds{7, 28}));
        defaults.set(CertThresholds::criticalKey, -3);
        defaults.set(CertThresholds::warningKey, 2.0);
        EXPECT_EQ(CertThresholds::storedCriticalDays(defaults), -3);
        EXPECT_EQ(CertThresholds::stored(&defaults), (CertThresholds{0, 2}));
        defaults.set(CertThresholds::criticalKey, "14");
        defaults.set(CertThresholds::warningKey, 2.5);
        EXPECT_EQ(CertThresholds::stored(&defaults), (CertThresholds{7, 28}));
        EXPECT_EQ(CertThresholds::clamped(10, 5), (CertThresholds{10, 10}));
    }
    std::filesystem::remove(file);
}

CertRecord datedRecord(std::string id, std::optional<std::chrono::seconds> left)
{
    CertRecord record;
    record.id = std::move(id);
    if (left)
        record.notAfter = gradingNow + *left;
    return record;
}

TEST(InventorySummaryCounts, BandsByEachRecordsThresholdsAndFindingsFromRecordOrProbe)
{
    std::vector<CertRecord> records{datedRecord("expired", -1s), datedRecord("critical", 24h), datedRecord("warning", 10 * 24h),
                                    datedRecord("ok", 60 * 24h), datedRecord("undated", std::nullopt)};
    records[3].thresholds = {7, 90}; // its own thresholds make it a warning
    records[4].stale = {true, 1, false};
    records[0].drift = driftedDrift("x");
    CertProbeAttempt stale;
    stale.verdict.kind = CertProbeAttempt::Verdict::Case::staleServing;
    CertProbeAttempt drift;
    drift.verdict.kind = CertProbeAttempt::Verdict::Case::bundleDrift;
    CertProbeAttempt matches;
    matches.verdict.kind = CertProbeAttempt::Verdict::Case::matchesSecret;
    const std::map<std::string, CertProbeAttempt> attempts{{"ok", stale}, {"warning", drift}, {"undated", matches}};
    EXPECT_EQ(inventorySummary(records, gradingNow, attempts), (CertInventorySummary{1, 1, 2, 2, 2, 5}));
}

TEST(PreferredTLSPort, ByNameThenNumberThenTheOnlyPort)
{
    using Port = ParsedService::Port;
    struct Case {
        std::vector<Port> ports;
        std::optional<std::int64_t> chosen;
    };
    const std::vector<Case> cases{
        {{{"metrics", 9090}, {"web", 8443}}, 8443},
        {{{"metrics", 9090}, {"grpc-tls", 9443}}, 9443},
        {{{"metrics", 9090}, {"HTTPS-alt", 9091}}, 9091},
        {{{std::nullopt, 80}}, 80},
        {{{std::nullopt, 80}, {std::nullopt, 8080}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto port = preferredTLSPort(c.ports);
        EXPECT_EQ(port ? std::optional(port->port) : std::nullopt, c.chosen);
    }
}

TEST(ServingTargetOfRecord, MatchesConsumersToServicesAndNamesTheHost)
{
    const std::vector<ParsedService> services{
        {"prod", "zeta", {{"app", "web"}}, {{"https", 443}}},
        {"prod", "web", {{"app", "web"}}, {{"https", 8443}}},
        {"prod", "all", {}, {{"https", 443}}},
    };
    const PodLabels labels{{"prod/web-0", {{"app", "web"}, {"tier", "front"}}}};
    struct Case {
        std::vector<std::string> sans;
        std::string sni;
    };
    const std::vector<Case> cases{
        {{"x.example.test", "web.prod.svc.cluster.local"}, "web.prod.svc"},
        {{"*.example.test", "shop.example.test"}, "shop.example.test"},
        {{"*.example.test"}, "web.prod.svc"},
        {{"10.0.0.1", "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:01", "spiffe://cluster/web"}, "web.prod.svc"},
    };
    for (const auto& c : cases) {
        CertRecord record;
        record.sans = c.sans;
        record.consumers = {{"prod", "web-0", std::nullopt, false, false, false}};
        const auto target = servingTarget(record, services, labels);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->service, "web");
        EXPECT_EQ(target->port, 8443);
        EXPECT_EQ(target->portName, "https");
        EXPECT_EQ(target->sni, c.sni);
    }
    CertRecord unmounted;
    EXPECT_FALSE(servingTarget(unmounted, services, labels));
}

} // namespace
} // namespace dorvane::certificates
