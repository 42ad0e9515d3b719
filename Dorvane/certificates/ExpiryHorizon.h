// The 90-day expiry timeline of the inventory: which records it places, where each marker stands
// for a given width, the scale's labels and the band's spoken summary.
#pragma once

#include "Dorvane/certificates/CertRecord.h"

#include <string>
#include <vector>

namespace dorvane::certificates {

struct ExpiryHorizon {
    static constexpr std::int64_t horizonSeconds = 7'776'000; // 90 days
    static constexpr double stripHeight = 40;
    static constexpr double scaleHeight = 14;
    static constexpr double markerWidth = 3;
    static constexpr double markerHeight = 12;

    struct Marker {
        std::string id;
        double x = 0;
        double y = 0;
        CertExpiryBand band = CertExpiryBand::ok;
        /// "<name> — <date> (<band title>)".
        std::string help;
    };
    struct ScaleLabel {
        std::string text;
        double x = 0;
    };

    /// Records with an expiry at most 90 days ahead, expired ones included, in their order.
    std::vector<const CertRecord*> horizonRecords;
    std::int64_t expiredCount = 0;
    std::int64_t beyondCount = 0;

    /// `records` must outlive the result.
    static ExpiryHorizon of(const std::vector<CertRecord>& records, kube::Timestamp now);

    /// The width of the expired zone at the left end.
    static double expiredZone(double width) { return 0.08 * width; }
    /// The markers for a strip `width` wide; `dateText` writes a marker's expiry.
    template <typename DateText>
    std::vector<Marker> markers(double width, kube::Timestamp now, DateText dateText) const;
    /// "now", "+30 d", "+60 d", "+90 d" and, with records beyond, "<m> beyond" (the last).
    std::vector<ScaleLabel> scale(double width) const;
    /// "Expiry horizon: <n> certificates expire within 90 days[, <k> already expired][, <m> expire later]."
    std::string summaryText() const;

    /// The marker position of the horizon record at `index`.
    static double markerX(double width, std::size_t index, std::int64_t aheadSeconds);
    static double markerY(std::size_t index) { return double(index % 3) * 14; }
};

template <typename DateText>
std::vector<ExpiryHorizon::Marker> ExpiryHorizon::markers(double width, kube::Timestamp now, DateText dateText) const
{
    std::vector<Marker> placed;
    placed.reserve(horizonRecords.size());
    for (std::size_t i = 0; i < horizonRecords.size(); ++i) {
        const auto& record = *horizonRecords[i];
        const auto ahead = std::chrono::duration_cast<std::chrono::seconds>(*record.notAfter - now).count();
        const auto band = record.expiryBand(now);
        placed.push_back({record.id, markerX(width, i, ahead), markerY(i), band,
                          record.name + " \u2014 " + dateText(*record.notAfter) + " (" + title(band) + ")"});
    }
    return placed;
}

} // namespace dorvane::certificates
