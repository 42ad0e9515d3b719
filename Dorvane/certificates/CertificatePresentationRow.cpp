#include "Dorvane/certificates/CertificatePresentationRow.h"

#include "Dorvane/components/LocalizedTextOrder.h"
#include "Dorvane/components/UnicodeText.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace dorvane::certificates {
namespace {

std::string_view trimmedQuery(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

// The user's numeric date and a short time, local time.
std::string expiryDateTimeText(kube::Timestamp when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(when));
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return "unknown";
    char text[64];
    const auto length = std::strftime(text, sizeof text, "%x %H:%M", &local);
    return length ? std::string(text, length) : std::string("unknown");
}

} // namespace

std::string sourceLabel(CertRecord::Kind kind)
{
    switch (kind) {
    case CertRecord::Kind::tlsSecret: return "TLS Secret";
    case CertRecord::Kind::certManagerCR: return "Certificate CR";
    case CertRecord::Kind::webhookBundle: return "Webhook caBundle";
    case CertRecord::Kind::apiServiceBundle: return "APIService caBundle";
    case CertRecord::Kind::crdConversionBundle: return "CRD conversion caBundle";
    case CertRecord::Kind::kubeconfigClient: return "kubeconfig client cert";
    case CertRecord::Kind::kubeconfigCA: break;
    }
    return "kubeconfig cluster CA";
}

std::string CertificatePresentationRow::issuer() const
{
    if (record.issuerCN)
        return *record.issuerCN;
    if (record.cr && record.cr->issuer)
        return *record.cr->issuer;
    return {};
}

kube::Timestamp CertificatePresentationRow::expirySortDate() const
{
    return record.notAfter.value_or(kube::latestTimestamp);
}

std::string CertificatePresentationRow::accessibilityText() const
{
    const auto who = issuer();
    return record.name + ", " + (record.namespaceName ? "in " + *record.namespaceName : std::string("cluster scope")) +
           ", " + sourceLabel() + ", " +
           legend(expiryBand(), record.thresholds.criticalDays, record.thresholds.warningDays) + ", expires " +
           (record.notAfter ? expiryDateTimeText(*record.notAfter) : std::string("unknown")) + ", issuer " +
           (who.empty() ? std::string("unknown") : who) + ".";
}

bool CertificatePresentationRow::matches(std::string_view query) const
{
    const auto q = trimmedQuery(query);
    if (q.empty())
        return true;
    for (const auto& text : {record.name, record.namespaceName.value_or(""), issuer(), sourceLabel(), title(expiryBand())})
        if (components::containsIgnoringCase(text, q))
            return true;
    return false;
}

std::vector<CertificatePresentationRow> CertificatePresentationRow::rows(const std::vector<CertRecord>& records,
                                                                         kube::Timestamp now, std::string_view query,
                                                                         const std::vector<SortComparator>& sortOrder)
{
    struct Keyed {
        CertificatePresentationRow row;
        std::vector<std::string> texts; // per comparator, for the text keys
    };
    std::vector<Keyed> keyed;
    for (const auto& record : records) {
        CertificatePresentationRow row{record, now};
        if (!row.matches(query))
            continue;
        Keyed entry{std::move(row), {}};
        for (const auto& comparator : sortOrder)
            switch (comparator.key) {
            case SortKey::name: entry.texts.push_back(components::localizedSortKey(entry.row.name())); break;
            case SortKey::sourceLabel: entry.texts.push_back(components::localizedSortKey(entry.row.sourceLabel())); break;
            case SortKey::issuer: entry.texts.push_back(components::localizedSortKey(entry.row.issuer())); break;
            default: entry.texts.emplace_back(); break;
            }
        keyed.push_back(std::move(entry));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        for (std::size_t i = 0; i < sortOrder.size(); ++i) {
            int order = 0;
            switch (sortOrder[i].key) {
            case SortKey::expiryBand: order = int(a.row.expiryBand()) - int(b.row.expiryBand()); break;
            case SortKey::expirySortDate: {
                const auto x = a.row.expirySortDate(), y = b.row.expirySortDate();
                order = x < y ? -1 : (y < x ? 1 : 0);
                break;
            }
            default: order = a.texts[i].compare(b.texts[i]); break;
            }
            if (order != 0)
                return sortOrder[i].ascending ? order < 0 : order > 0;
        }
        return a.row.id() < b.row.id();
    });
    std::vector<CertificatePresentationRow> out;
    out.reserve(keyed.size());
    for (auto& entry : keyed)
        out.push_back(std::move(entry.row));
    return out;
}

} // namespace dorvane::certificates
