#include "Dorvane/certificates/ui/CertificateItems.h"

#include "Dorvane/certificates/CertificateDetailContent.h"
#include "Dorvane/certificates/ui/CertificateWidgets.h"
#include "Dorvane/components/ui/Utf8Text.h"

namespace dorvane::certificates::ui {

using components::ui::qs;
using SortKey = CertificatePresentationRow::SortKey;

CertificateItems::CertificateItems(QObject* parent) : QAbstractTableModel(parent) {}

void CertificateItems::setRows(std::vector<CertificatePresentationRow> rows,
                               const std::map<std::string, CertProbeAttempt>& attempts)
{
    std::vector<std::vector<FindingChip>> chips;
    chips.reserve(rows.size());
    for (const auto& row : rows) {
        const auto found = attempts.find(row.id());
        chips.push_back(findingChips(row.record, found == attempts.end() ? nullptr : &found->second));
    }
    const bool sameIds = rows.size() == rows_.size() &&
                         std::equal(rows.begin(), rows.end(), rows_.begin(),
                                    [](const auto& a, const auto& b) { return a.id() == b.id(); });
    if (sameIds) {
        rows_ = std::move(rows);
        chips_ = std::move(chips);
        if (!rows_.empty())
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    chips_ = std::move(chips);
    endResetModel();
}

int CertificateItems::rowOf(const std::string& id) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id() == id)
            return int(i);
    return -1;
}

SortKey CertificateItems::sortKey(int column)
{
    switch (column) {
    case status: return SortKey::expiryBand;
    case certificate: return SortKey::name;
    case source: return SortKey::sourceLabel;
    case issuer: return SortKey::issuer;
    default: return SortKey::expirySortDate;
    }
}

int CertificateItems::column(SortKey key)
{
    switch (key) {
    case SortKey::expiryBand: return status;
    case SortKey::name: return certificate;
    case SortKey::sourceLabel: return source;
    case SortKey::issuer: return issuer;
    case SortKey::expirySortDate: return expires;
    }
    return status;
}

int CertificateItems::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int CertificateItems::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant CertificateItems::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || std::size_t(index.row()) >= rows_.size())
        return {};
    const auto& row = rows_[std::size_t(index.row())];
    const auto& record = row.record;
    const auto band = row.expiryBand();
    switch (index.column()) {
    case status:
        if (role == Qt::DisplayRole)
            return qs(shortLabel(band, record.thresholds.criticalDays, record.thresholds.warningDays));
        if (role == severityRole)
            return int(bandChip(band).severity);
        break;
    case certificate:
        if (role == Qt::DisplayRole)
            return qs(record.name);
        if (role == namespaceRole)
            return record.namespaceName ? qs(*record.namespaceName) : QString();
        if (role == symbolRole)
            return qs(kindSymbol(record.kind));
        if (role == Qt::ToolTipRole)
            return qs(record.subjectCN.value_or(record.name));
        if (role == Qt::AccessibleTextRole)
            return qs(row.accessibilityText());
        break;
    case source:
        if (role == Qt::DisplayRole)
            return qs(row.sourceLabel());
        break;
    case issuer:
        if (role == Qt::DisplayRole) {
            const auto text = row.issuer();
            return text.empty() ? QStringLiteral("\u2014") : qs(text);
        }
        break;
    case expires:
        if (role == Qt::DisplayRole)
            return qs(relativeExpiryText(record.notAfter, row.now));
        if (role == Qt::ToolTipRole)
            return record.notAfter ? certificateDateText(*record.notAfter) : QStringLiteral("No expiry data");
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case findings:
        // The tooltip names them all, the chips that did not fit the column too.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            QStringList texts;
            for (const auto& chip : chips_[std::size_t(index.row())])
                texts << qs(chip.text);
            return texts.join(QStringLiteral(", "));
        }
        break;
    default: break;
    }
    return {};
}

QVariant CertificateItems::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[] = {"Status", "Certificate", "Source", "Issuer", "Expires", "Findings"};
    return section >= 0 && section < columnCount_ ? QString::fromLatin1(titles[section]) : QVariant();
}

} // namespace dorvane::certificates::ui
