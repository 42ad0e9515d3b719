#include "Dorvane/certificates/ExpiryHorizon.h"

namespace dorvane::certificates {

ExpiryHorizon ExpiryHorizon::of(const std::vector<CertRecord>& records, kube::Timestamp now)
{
    ExpiryHorizon horizon;
    for (const auto& record : records) {
        if (!record.notAfter)
            continue;
        // Compared in the records' own precision, so one second past 90 days is beyond.
        const auto ahead = *record.notAfter - now;
        if (ahead < kube::Timestamp::duration::zero())
            ++horizon.expiredCount;
        if (ahead > std::chrono::seconds(horizonSeconds))
            ++horizon.beyondCount;
        else
            horizon.horizonRecords.push_back(&record);
    }
    return horizon;
}

double ExpiryHorizon::markerX(double width, std::size_t index, std::int64_t aheadSeconds)
{
    const double zone = expiredZone(width);
    if (aheadSeconds >= 0)
        return zone + (width - zone - markerWidth) * double(aheadSeconds) / double(horizonSeconds);
    return zone * (double(index % 5) * 0.7 * 0.25 + 0.15);
}

std::vector<ExpiryHorizon::ScaleLabel> ExpiryHorizon::scale(double width) const
{
    const double zone = expiredZone(width);
    std::vector<ScaleLabel> labels{{"now", zone + 2},
                                   {"+30 d", zone + (width - zone) / 3 - 14},
                                   {"+60 d", zone + 2 * (width - zone) / 3 - 14},
                                   {"+90 d", width - 34}};
    if (beyondCount >= 1)
        labels.push_back({std::to_string(beyondCount) + " beyond", width - 110});
    return labels;
}

std::string ExpiryHorizon::summaryText() const
{
    std::string text =
        "Expiry horizon: " + std::to_string(horizonRecords.size()) + " certificates expire within 90 days";
    if (expiredCount >= 1)
        text += ", " + std::to_string(expiredCount) + " already expired";
    if (beyondCount >= 1)
        text += ", " + std::to_string(beyondCount) + " expire later";
    return text + ".";
}

} // namespace dorvane::certificates
