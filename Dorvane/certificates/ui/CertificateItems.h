// The certificate table's model: a thin adapter over the rows the core filtered and sorted, with the
// finding chips of each row worked out once per change.
#pragma once

#include "Dorvane/certificates/CertificatePresentationRow.h"
#include "Dorvane/certificates/CertificateWidgetContent.h"

#include <QAbstractTableModel>

#include <map>
#include <vector>

namespace dorvane::certificates::ui {

class CertificateItems : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { status, certificate, source, issuer, expires, findings, columnCount_ };
    static constexpr int namespaceRole = Qt::UserRole + 1; // under the name
    static constexpr int symbolRole = Qt::UserRole + 2;    // the kind's symbol
    static constexpr int severityRole = Qt::UserRole + 3;  // the Status chip's severity

    explicit CertificateItems(QObject* parent = nullptr);

    /// Replaces the rows; the same ids in the same order only repaint.
    void setRows(std::vector<CertificatePresentationRow> rows, const std::map<std::string, CertProbeAttempt>& attempts);
    const std::vector<CertificatePresentationRow>& rows() const { return rows_; }
    const std::vector<FindingChip>& chipsOf(int row) const { return chips_[std::size_t(row)]; }
    int rowOf(const std::string& id) const;

    static CertificatePresentationRow::SortKey sortKey(int column);
    static bool sortable(int column) { return column != findings; }
    static int column(CertificatePresentationRow::SortKey key);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<CertificatePresentationRow> rows_;
    std::vector<std::vector<FindingChip>> chips_;
};

} // namespace dorvane::certificates::ui
