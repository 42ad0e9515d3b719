// The rows of the certificate table: issuer fallback, search, order and the spoken summary.
#include "Dorvane/certificates/CertificatePresentationRow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dorvane::certificates {
namespace {

using namespace std::chrono_literals;
using Row = CertificatePresentationRow;
using ::testing::ElementsAre;

const kube::Timestamp rowsNow = *kube::parseIso8601("2026-12-16T10:00:00Z");

CertRecord rowRecord(std::string id, CertRecord::Kind kind, std::string name, std::optional<std::string> ns,
                std::optional<std::chrono::seconds> left)
{
    CertRecord record;
    record.id = std::move(id);
    record.kind = kind;
    record.name = std::move(name);
    record.namespaceName = std::move(ns);
    if (left)
        record.notAfter = rowsNow + *left;
    return record;
}

std::vector<std::string> rowIDs(const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.id());
    return out;
}

class PresentationRows : public ::testing::Test {
protected:
    PresentationRows()
    {
        records.push_back(rowRecord("b", CertRecord::Kind::tlsSecret, "web-tls", "shop", 5 * 24h));
        records.back().issuerCN = "Shop CA";
        records.push_back(rowRecord("a", CertRecord::Kind::certManagerCR, "workshop-tls", "tools", 10 * 24h));
        records.back().cr.emplace();
        records.back().cr->issuer = "internal-ca";
        records.push_back(rowRecord("c", CertRecord::Kind::webhookBundle, "hooks", std::nullopt, std::nullopt));
        records.push_back(rowRecord("d", CertRecord::Kind::kubeconfigCA, "cluster CA \u00b7 prod", std::nullopt, -1s));
        records.push_back(rowRecord("e", CertRecord::Kind::tlsSecret, "pod-10-tls", "shop", 5 * 24h));
        records.push_back(rowRecord("f", CertRecord::Kind::tlsSecret, "pod-9-tls", "shop", 5 * 24h));
    }
    std::vector<CertRecord> records;
};

TEST_F(PresentationRows, SearchTrimsIgnoresCaseAndReadsFiveTexts)
{
    struct Case {
        const char* query;
        std::vector<std::string> rowIDs;
    };
    const std::vector<Case> cases{
        {" \n\t", {"a", "b", "c", "d", "e", "f"}},
        {" SHOP ", {"a", "b", "e", "f"}}, // the namespace, and "workshop" in a name
        {"internal", {"a"}},              // the Certificate's issuer
        {"webhook", {"c"}},               // the source label
        {"expiring", {"a"}},              // the band's title
        {"kubeconfig", {"d"}},
        {"cluster scope", {}},            // a missing namespace is not searched
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowIDs(Row::rows(records, rowsNow, c.query, {})), c.rowIDs) << c.query;
}

TEST_F(PresentationRows, SortsByTheComparatorsThenByID)
{
    using Key = Row::SortKey;
    EXPECT_THAT(rowIDs(Row::rows(records, rowsNow, "", {{Key::expiryBand, true}})), ElementsAre("d", "b", "e", "f", "a", "c"));
    EXPECT_THAT(rowIDs(Row::rows(records, rowsNow, "", {{Key::expirySortDate, true}})), ElementsAre("d", "b", "e", "f", "a", "c"));
    EXPECT_THAT(rowIDs(Row::rows(records, rowsNow, "", {{Key::expirySortDate, false}})), ElementsAre("c", "a", "b", "e", "f", "d"));
    EXPECT_THAT(rowIDs(Row::rows(records, rowsNow, "shop", {{Key::name, true}})), ElementsAre("f", "e", "b", "a"))
        << "digit runs by value";
    EXPECT_THAT(rowIDs(Row::rows(records, rowsNow, "", {{Key::issuer, false}})), ElementsAre("b", "a", "c", "d", "e", "f"));
}

TEST_F(PresentationRows, SpokenSummaryNamesWhereWhatWhenAndWho)
{
    const Row web{records[0], rowsNow};
    EXPECT_THAT(web.accessibilityText(),
                ::testing::MatchesRegex("web-tls, in shop, TLS Secret, not expired, at most 7 days remaining, expires .+, "
                                      "issuer Shop CA\\."));
    const Row hooks{records[2], rowsNow};
    EXPECT_EQ(hooks.accessibilityText(),
              "hooks, cluster scope, Webhook caBundle, No expiry data, expires unknown, issuer unknown.");
    EXPECT_EQ((Row{records[1], rowsNow}.issuer()), "internal-ca");
    EXPECT_EQ(sourceLabel(CertRecord::Kind::crdConversionBundle), "CRD conversion caBundle");
}

} // namespace
} // namespace dorvane::certificates
