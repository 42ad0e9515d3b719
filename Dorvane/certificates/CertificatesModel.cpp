#include "Dorvane/certificates/CertificatesModel.h"

#include "Dorvane/certificates/KubeconfigCertificates.h"
#include "Dorvane/certificates/RecordBuilder.h"
#include "Dorvane/certificates/SourceFetches.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/session/KubeConfigStore.h"
#include "Platform/async/CancellationError.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunOn.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <chrono>

namespace dorvane::certificates {
namespace {

kube::Timestamp scanTime()
{
    return std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now());
}

boost::asio::awaitable<KubeconfigCertificates> readKubeconfigOffMain(std::filesystem::path file,
                                                              std::optional<std::string> context,
                                                              EnvironmentVariables environment, CertThresholds thresholds)
{
    co_return readKubeconfigCertificates(file, context, environment, thresholds);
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
    std::filesystem::path kubeconfig;
    std::optional<std::string> context;
    EnvironmentVariables environment;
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
        environment = session.environmentVariables();
        kubeconfig = session.kubeConfig() && !session.kubeConfig()->location.empty()
                         ? session.kubeConfig()->location
                         : KubeConfigStore::defaultURL(environment);
        context = session.currentContextName();
        thresholds = self->thresholds_;
    }

    std::optional<FetchedSources> fetched;
    std::optional<KubeconfigCertificates> fromKubeconfig;
    try {
        fetched = co_await fetchSources(*client);
        fromKubeconfig = co_await async::runOn(async::EventLoopGroup::shared().makeStrand(),
                                               readKubeconfigOffMain(kubeconfig, context, environment, thresholds));
    } catch (...) {
        async::ignoreFailure("a scan cut short publishes nothing; the next one reads every source again");
    }

    auto self = owner.lock();
    if (!self)
        co_return;
    if (fetched && fromKubeconfig && !async::isCancelled(cancellation)) {
        auto records = buildRecords(*fetched, self->thresholds_);
        for (auto& record : fromKubeconfig->records)
            records.push_back(std::move(record));
        for (auto& record : records)
            record.thresholds = self->thresholds_;
        auto coverage = coverageList(*fetched);
        coverage.push_back(kubeconfigCoverage(fromKubeconfig->state));
        self->records_ = std::move(records);
        self->coverage_ = std::move(coverage);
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
