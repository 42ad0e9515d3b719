// The certificate inventory of one cluster window: the records and coverage of the last finished
// scan, the thresholds they are graded by, the selection and the probe attempts. A scan reads every
// source at once through the session's client and builds the records off the main thread
// (`InventoryScan`); the main thread publishes them in one step.
#pragma once

#include "Dorvane/certificates/CertProbeAttempt.h"
#include "Dorvane/certificates/CertRecord.h"
#include "Dorvane/certificates/CertSourceCoverage.h"
#include "Dorvane/certificates/InventorySummary.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include <chrono>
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

    /// Scans now and again `every` after each scan ends, until cancelled: the pane's loop, keyed by
    /// scanKey so that a new client starts it afresh.
    boost::asio::awaitable<void> scanLoop(std::chrono::steady_clock::duration every = rescanInterval);
    static constexpr std::chrono::seconds rescanInterval{60};

    /// "certs|" and the session client's serial, or "certs|-" without one.
    std::string scanKey() const;
    /// Stores the pair (callers clamp) and regrades every record with it.
    void applyThresholds(std::int64_t criticalDays, std::int64_t warningDays);
    /// The six counts at the last scan's time (now before the first), with the latest probe attempts.
    CertInventorySummary summaryCounts() const;
    const CertRecord* record(std::string_view id) const;

    /// One wire probe of the record's target: a port forward of its own (never the session's
    /// centre's) to a ready backend of the target's Service, a TLS handshake through it with the
    /// target's server name, and the verdict against the record as it stood when the probe began.
    /// Nothing without such a record, a client, or while the record's probe runs. The attempt
    /// replaces the record's earlier one.
    boost::asio::awaitable<void> probe(std::string recordID);
    /// The chain host:port serves, directly; nothing while a manual probe runs.
    boost::asio::awaitable<void> runManualProbe(std::string host, std::int64_t port, std::optional<std::string> sni);
    /// The same, run by the model itself to their end (a view that asked may go meanwhile).
    void startProbe(std::string recordID);
    void startManualProbe(std::string host, std::int64_t port, std::optional<std::string> sni);
    /// Scans in a task of the model's own (the Rescan button's, not tied to the pane).
    void startScan();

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
    const CertProbeAttempt* probeAttempt(const std::string& recordID) const;
    const std::optional<CertProbeAttempt>& manualProbe() const { return manualProbe_; }
    bool manualProbeRunning() const { return manualProbeRunning_; }
    /// How many scans have published.
    std::size_t completedScans() const { return completedScans_; }

    void setSelectedID(std::optional<std::string> id);

    // Signals, on the main thread.
    async::Signal<void()> recordsChanged;  // every publication, and every regrade
    async::Signal<void()> coverageChanged; // every publication
    async::Signal<void()> scanningChanged;
    async::Signal<void()> thresholdsChanged;
    async::Signal<void()> selectionChanged;
    async::Signal<void()> probesChanged;      // probing and probeAttempts
    async::Signal<void()> manualProbeChanged; // manualProbe and manualProbeRunning

private:
    static boost::asio::awaitable<void> runScan(std::weak_ptr<CertificatesModel> owner);
    static boost::asio::awaitable<void> runLoop(std::weak_ptr<CertificatesModel> owner,
                                                std::chrono::steady_clock::duration every);
    static boost::asio::awaitable<void> runProbe(std::weak_ptr<CertificatesModel> owner, std::string recordID);
    static boost::asio::awaitable<void> runManual(std::weak_ptr<CertificatesModel> owner, std::string host,
                                                  std::int64_t port, std::optional<std::string> sni);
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
    std::optional<CertProbeAttempt> manualProbe_;
    bool manualProbeRunning_ = false;
    std::size_t completedScans_ = 0;
    std::vector<boost::signals2::scoped_connection> thresholdEdits_;
    async::OwnedTasks tasks_; // last: cancelled first
};

} // namespace dorvane::certificates
