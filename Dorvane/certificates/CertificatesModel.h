// The certificate inventory of one cluster window: the records and coverage of the last finished
// scan, the thresholds they are graded by, the selection and the probe attempts. A scan reads every
// source at once through the session's client, decoded off the main thread, then builds and
// publishes the records on the main thread in one step.
#pragma once

#include "Dorvane/certificates/CertProbeAttempt.h"
#include "Dorvane/certificates/CertRecord.h"
#include "Dorvane/certificates/CertSourceCoverage.h"
#include "Dorvane/certificates/InventorySummary.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::certificates {

/// Main thread only; made by `create`, as its scans hold it weakly.
class CertificatesModel : public std::enable_shared_from_this<CertificatesModel> {
public:
    /// Tasks run on the installed main executor. The thresholds start from the session's user
    /// defaults and follow every later edit of them there.
    static std::shared_ptr<CertificatesModel> create(std::shared_ptr<ClusterSession> session);
    explicit CertificatesModel(std::shared_ptr<ClusterSession> session);
    CertificatesModel(const CertificatesModel&) = delete;
    CertificatesModel& operator=(const CertificatesModel&) = delete;

    /// One scan. Nothing without a client. Asked for while a scan runs, it returns at once and a
    /// new scan follows as soon as the running one ends, so a reconnect during a scan is never left
    /// with stale results. A scan whose task is cancelled publishes nothing.
    boost::asio::awaitable<void> scan();

    /// "certs|" and the session client's serial, or "certs|-" without one.
    std::string scanKey() const;
    /// Stores the pair (callers clamp) and regrades every record with it.
    void applyThresholds(std::int64_t criticalDays, std::int64_t warningDays);
    /// The six counts at the last scan's time (now before the first), with the latest probe attempts.
    CertInventorySummary summaryCounts() const;
    const CertRecord* record(std::string_view id) const;

    const std::shared_ptr<ClusterSession>& session() const { return session_; }
    const std::vector<CertRecord>& records() const { return records_; }
    const std::vector<CertSourceCoverage>& coverage() const { return coverage_; }
    bool isScanning() const { return isScanning_; }
    bool hasScanned() const { return hasScanned_; }
    const std::optional<kube::Timestamp>& lastScan() const { return lastScan_; }
    const CertThresholds& thresholds() const { return thresholds_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    const std::set<std::string>& probing() const { return probing_; }
    const std::map<std::string, CertProbeAttempt>& probeAttempts() const { return probeAttempts_; }
    /// How many scans have published.
    std::size_t completedScans() const { return completedScans_; }

    void setSelectedID(std::optional<std::string> id);

    // Signals, on the main thread.
    async::Signal<void()> recordsChanged;  // every publication, and every regrade
    async::Signal<void()> coverageChanged; // every publication
    async::Signal<void()> scanningChanged;
    async::Signal<void()> thresholdsChanged;
    async::Signal<void()> selectionChanged;

private:
    static boost::asio::awaitable<void> runScan(std::weak_ptr<CertificatesModel> owner);
    void setScanning(bool scanning);
    void followStoredThresholds();

    std::shared_ptr<ClusterSession> session_;
    std::vector<CertRecord> records_;
    std::vector<CertSourceCoverage> coverage_;
    bool isScanning_ = false;
    bool rescanRequested_ = false;
    bool hasScanned_ = false;
    std::optional<kube::Timestamp> lastScan_;
    CertThresholds thresholds_;
    std::optional<std::string> selectedID_;
    std::set<std::string> probing_;
    std::map<std::string, CertProbeAttempt> probeAttempts_;
    std::size_t completedScans_ = 0;
    std::vector<boost::signals2::scoped_connection> thresholdEdits_;
    async::OwnedTasks tasks_; // last: cancelled first
};

} // namespace dorvane::certificates
