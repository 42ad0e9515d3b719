// One row of the certificate table: a record graded at an instant, with what the table shows, sorts
// by and speaks, and the builder of the shown rows (filter, sort order, id last).
#pragma once

#include "Dorvane/certificates/CertRecord.h"

#include <string>
#include <vector>

namespace dorvane::certificates {

/// "TLS Secret", "Certificate CR", "Webhook caBundle", "APIService caBundle", "CRD conversion
/// caBundle", "kubeconfig client cert", "kubeconfig cluster CA".
std::string sourceLabel(CertRecord::Kind kind);

struct CertificatePresentationRow {
    enum class SortKey { name, sourceLabel, issuer, expiryBand, expirySortDate };
    struct SortComparator {
        SortKey key = SortKey::expiryBand;
        bool ascending = true;
    };

    CertRecord record;
    kube::Timestamp now;

    const std::string& id() const { return record.id; }
    const std::string& name() const { return record.name; }
    std::string sourceLabel() const { return certificates::sourceLabel(record.kind); }
    /// The issuer's common name, else the joined Certificate's issuer, else "".
    std::string issuer() const;
    CertExpiryBand expiryBand() const { return record.expiryBand(now); }
    /// notAfter, or the latest time there is.
    kube::Timestamp expirySortDate() const;
    /// "<name>, in <namespace> | cluster scope, <source>, <legend>, expires <date> | unknown, issuer <issuer> | unknown."
    std::string accessibilityText() const;
    /// The trimmed query, case ignored, in the name, namespace, issuer, source label or band title;
    /// a blank query matches every row.
    bool matches(std::string_view query) const;

    /// Rows of the matching records, sorted by the comparators and then by id.
    static std::vector<CertificatePresentationRow> rows(const std::vector<CertRecord>& records, kube::Timestamp now,
                                                        std::string_view query,
                                                        const std::vector<SortComparator>& sortOrder);
};

} // namespace dorvane::certificates
