// The 90-day timeline of upcoming expiries over a scale strip: one marker per certificate, the
// expired ones gathered in the zone at the left end, each marker's name and date on hover.
#pragma once

#include "Dorvane/certificates/CertRecord.h"
#include "Dorvane/certificates/ExpiryHorizon.h"

#include <QWidget>

#include <vector>

namespace dorvane::certificates::ui {

class ExpiryHorizonBand : public QWidget {
    Q_OBJECT
public:
    explicit ExpiryHorizonBand(QWidget* parent = nullptr);

    void setRecords(std::vector<CertRecord> records, kube::Timestamp now);
    /// The markers as drawn at the current width.
    std::vector<ExpiryHorizon::Marker> markers() const;
    QString summaryText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<CertRecord> records_;
    kube::Timestamp now_{};
    ExpiryHorizon horizon_;
};

} // namespace dorvane::certificates::ui
