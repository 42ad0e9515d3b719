#include "Dorvane/certificates/InventoryScan.h"

#include "Dorvane/certificates/KubeconfigCertificates.h"
#include "Dorvane/certificates/RecordBuilder.h"
#include "Dorvane/certificates/SourceFetches.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/RunOn.h"

namespace dorvane::certificates {
namespace {

// Joins thousands of records and reads files: no work for the main thread. The sources are freed
// here too, with the coroutine's frame.
boost::asio::awaitable<InventoryScan> built(FetchedSources fetched, InventoryScan::Kubeconfig kubeconfig,
                                            CertThresholds thresholds)
{
    auto fromKubeconfig = readKubeconfigCertificates(kubeconfig.file, kubeconfig.context, kubeconfig.environment, thresholds);
    InventoryScan scan;
    scan.coverage = coverageList(fetched);
    scan.coverage.push_back(kubeconfigCoverage(std::move(fromKubeconfig.state)));
    scan.records = buildRecords(std::move(fetched), thresholds);
    for (auto& record : fromKubeconfig.records)
        scan.records.push_back(std::move(record));
    co_return scan;
}

} // namespace

boost::asio::awaitable<InventoryScan> InventoryScan::run(client::DynamicClient client, Kubeconfig kubeconfig,
                                                         CertThresholds thresholds)
{
    auto fetched = co_await fetchSources(std::move(client));
    // Named, not temporaries inside the co_await: GCC 12 destroys those twice.
    auto strand = async::EventLoopGroup::shared().makeStrand();
    auto building = built(std::move(fetched), std::move(kubeconfig), thresholds);
    auto scan = co_await async::runOn(strand, std::move(building));
    co_return scan;
}

} // namespace dorvane::certificates
