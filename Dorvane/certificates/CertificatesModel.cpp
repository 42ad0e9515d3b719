#include "Dorvane/certificates/CertificatesModel.h"

#include "Dorvane/certificates/InventoryScan.h"
#include "Dorvane/certificates/ProbeVerdict.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/session/KubeConfigStore.h"
#include "Dorvane/streaming/PortForwardResolve.h"
#include "Dorvane/streaming/TLSWireProbe.h"
#include "Platform/async/BackgroundRelease.h"
#include "Platform/async/CancellationError.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunToCompletion.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <chrono>

namespace dorvane::certificates {
namespace {

kube::Timestamp scanTime()
{
    return std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now());
}

// The description of whatever ended a probe.
std::string failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const streaming::TLSWireProbe::ProbeError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "The probe failed.";
    }
}

} // namespace

std::shared_ptr<CertificatesModel> CertificatesModel::create(std::shared_ptr<ClusterSession> session)
{
    auto model = std::make_shared<CertificatesModel>(std::move(session));
    model->followStoredThresholds();
    return model;
}

CertificatesModel::CertificatesModel(std::shared_ptr<ClusterSession> session)
    : session_(std::move(session)), thresholds_(CertThresholds::stored(session_ ? &session_->defaults() : nullptr)),
      tasks_(async::mainExecutor())
{
}

void CertificatesModel::followStoredThresholds()
{
    if (!session_)
        return;
    std::weak_ptr<CertificatesModel> weak = weak_from_this();
    auto follow = [weak] {
        if (auto self = weak.lock()) {
            const auto stored = CertThresholds::stored(&self->session_->defaults());
            self->applyThresholds(stored.criticalDays, stored.warningDays);
        }
    };
    thresholdEdits_.emplace_back(session_->defaults().observe(CertThresholds::criticalKey, follow));
    thresholdEdits_.emplace_back(session_->defaults().observe(CertThresholds::warningKey, follow));
}

boost::asio::awaitable<void> CertificatesModel::scan() { return runScan(weak_from_this()); }

boost::asio::awaitable<void> CertificatesModel::runScan(std::weak_ptr<CertificatesModel> owner)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    std::optional<client::DynamicClient> client;
    InventoryScan::Kubeconfig kubeconfig;
    CertThresholds thresholds;
    {
        auto self = owner.lock();
        if (!self || !self->session_ || !self->session_->dynamicClient())
            co_return;
        if (self->isScanning_) {
            self->rescanRequested_ = true;
            co_return;
        }
        self->setScanning(true);
        const auto& session = *self->session_;
        client = session.dynamicClient();
        kubeconfig.environment = session.environmentVariables();
        kubeconfig.file = session.kubeConfig() && !session.kubeConfig()->location.empty()
                              ? session.kubeConfig()->location
                              : KubeConfigStore::defaultURL(kubeconfig.environment);
        kubeconfig.context = session.currentContextName();
        thresholds = self->thresholds_;
    }

    std::optional<InventoryScan> scanned;
    try {
        auto scanning = InventoryScan::run(std::move(*client), std::move(kubeconfig), thresholds);
        scanned = co_await std::move(scanning);
    } catch (...) {
        async::ignoreFailure("a scan cut short publishes nothing; the next one reads every source again");
    }

    auto self = owner.lock();
    if (!self)
        co_return;
    if (scanned && !async::isCancelled(cancellation)) {
        // Thresholds edited while the scan ran regrade its records.
        for (auto& record : scanned->records)
            record.thresholds = self->thresholds_;
        // The records replaced are freed off the main thread, as the new ones were built there.
        std::swap(self->records_, scanned->records);
        async::releaseInBackground(std::move(scanned->records));
        self->coverage_ = std::move(scanned->coverage);
        self->lastScan_ = scanTime();
        self->hasScanned_ = true;
        ++self->completedScans_;
        const bool selectionGone = self->selectedID_ && !self->record(*self->selectedID_);
        self->recordsChanged();
        self->coverageChanged();
        if (selectionGone)
            self->setSelectedID(std::nullopt);
    }
    self->setScanning(false);
    if (self->rescanRequested_) {
        self->rescanRequested_ = false;
        self->tasks_.spawn(runScan(owner), "certificate rescan");
    }
}

boost::asio::awaitable<void> CertificatesModel::scanLoop(std::chrono::steady_clock::duration every)
{
    return runLoop(weak_from_this(), every);
}

boost::asio::awaitable<void> CertificatesModel::runLoop(std::weak_ptr<CertificatesModel> owner,
                                                        std::chrono::steady_clock::duration every)
{
    const auto& cancellation = co_await boost::asio::this_coro::cancellation_state;
    while (!async::isCancelled(cancellation)) {
        co_await runScan(owner);
        if (owner.expired())
            co_return;
        co_await async::sleepFor(every);
    }
}

std::string CertificatesModel::scanKey() const
{
    if (!session_ || !session_->dynamicClient())
        return "certs|-";
    return "certs|" + std::to_string(session_->dynamicClient()->serial());
}

void CertificatesModel::applyThresholds(std::int64_t criticalDays, std::int64_t warningDays)
{
    const CertThresholds next{criticalDays, warningDays};
    if (next != thresholds_) {
        thresholds_ = next;
        thresholdsChanged();
    }
    bool regraded = false;
    for (auto& record : records_)
        if (record.thresholds != next) {
            record.thresholds = next;
            regraded = true;
        }
    if (regraded)
        recordsChanged();
}

CertInventorySummary CertificatesModel::summaryCounts() const
{
    return inventorySummary(records_, lastScan_.value_or(scanTime()), probeAttempts_);
}

const CertRecord* CertificatesModel::record(std::string_view id) const
{
    const auto found = std::find_if(records_.begin(), records_.end(), [&](const CertRecord& r) { return r.id == id; });
    return found == records_.end() ? nullptr : &*found;
}

const CertProbeAttempt* CertificatesModel::probeAttempt(const std::string& recordID) const
{
    const auto found = probeAttempts_.find(recordID);
    return found == probeAttempts_.end() ? nullptr : &found->second;
}

boost::asio::awaitable<void> CertificatesModel::probe(std::string recordID)
{
    return runProbe(weak_from_this(), std::move(recordID));
}

boost::asio::awaitable<void> CertificatesModel::runManualProbe(std::string host, std::int64_t port,
                                                               std::optional<std::string> sni)
{
    return runManual(weak_from_this(), std::move(host), port, std::move(sni));
}

void CertificatesModel::startProbe(std::string recordID)
{
    async::runToCompletion(async::mainExecutor(), runProbe(weak_from_this(), std::move(recordID)), "certificate probe");
}

void CertificatesModel::startManualProbe(std::string host, std::int64_t port, std::optional<std::string> sni)
{
    async::runToCompletion(async::mainExecutor(), runManual(weak_from_this(), std::move(host), port, std::move(sni)),
                           "manual certificate probe");
}

void CertificatesModel::startScan()
{
    async::runToCompletion(async::mainExecutor(), runScan(weak_from_this()), "certificate rescan");
}

boost::asio::awaitable<void> CertificatesModel::runProbe(std::weak_ptr<CertificatesModel> owner, std::string recordID)
{
    std::optional<CertRecord> started;
    std::optional<kube::ClientConfiguration> config;
    std::optional<client::DynamicClient> client;
    {
        auto self = owner.lock();
        if (!self || !self->session_)
            co_return;
        const auto* found = self->record(recordID);
        if (!found || !found->probeTarget || !self->session_->clientConfig() || !self->session_->dynamicClient() ||
            self->probing_.contains(recordID))
            co_return;
        started = *found;
        config = self->session_->clientConfig();
        client = self->session_->dynamicClient();
        self->probing_.insert(recordID);
        self->probesChanged();
    }
    const auto& target = *started->probeTarget;
    CertProbeAttempt attempt;
    try {
        auto resolve = streaming::PortForwardResolve::service(*client, target.namespaceName, target.service,
                                                              target.portName, target.port);
        auto capturing = streaming::TLSWireProbe::captureThroughForward(*config, std::move(resolve), target.sni);
        const auto captured = co_await std::move(capturing);
        attempt = certProbeVerdict(&*started, captured.chain, captured.capturedAt);
    } catch (...) {
        attempt = failedProbeAttempt(failureText(std::current_exception()), std::chrono::system_clock::now());
    }
    auto self = owner.lock();
    if (!self)
        co_return;
    self->probeAttempts_[recordID] = std::move(attempt);
    self->probing_.erase(recordID);
    self->probesChanged();
}

boost::asio::awaitable<void> CertificatesModel::runManual(std::weak_ptr<CertificatesModel> owner, std::string host,
                                                          std::int64_t port, std::optional<std::string> sni)
{
    {
        auto self = owner.lock();
        if (!self || self->manualProbeRunning_)
            co_return;
        self->manualProbeRunning_ = true;
        self->manualProbeChanged();
    }
    CertProbeAttempt attempt;
    try {
        auto capturing = streaming::TLSWireProbe::capture(std::move(host), port, std::move(sni));
        const auto captured = co_await std::move(capturing);
        attempt = certProbeVerdict(nullptr, captured.chain, captured.capturedAt);
    } catch (...) {
        attempt = failedProbeAttempt(failureText(std::current_exception()), std::chrono::system_clock::now());
    }
    auto self = owner.lock();
    if (!self)
        co_return;
    self->manualProbe_ = std::move(attempt);
    self->manualProbeRunning_ = false;
    self->manualProbeChanged();
}

void CertificatesModel::setSelectedID(std::optional<std::string> id)
{
    if (id == selectedID_)
        return;
    selectedID_ = std::move(id);
    selectionChanged();
}

void CertificatesModel::setScanning(bool scanning)
{
    if (scanning == isScanning_)
        return;
    isScanning_ = scanning;
    scanningChanged();
}

} // namespace dorvane::certificates
