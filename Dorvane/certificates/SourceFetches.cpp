#include "Dorvane/certificates/SourceFetches.h"

#include "Dorvane/certificates/ParsedSourceLists.h"
#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/ExceptionText.h"
#include "Platform/async/TaskGroup.h"

#include <memory>
#include <type_traits>

namespace dorvane::certificates {
namespace {

template <typename List, typename Record>
boost::asio::awaitable<bool> fetchSourceInto(client::DynamicClient client, std::string path, client::Query query,
                                       std::shared_ptr<FetchedSources> sources, Fetched<Record> FetchedSources::*slot)
{
    try {
        auto list = co_await client.getDecoded<List>(std::move(path), std::move(query), "application/json");
        auto& fetched = (*sources).*slot;
        fetched.state = CertSourceCoverage::State::ok(std::int64_t(list.items.size()));
        fetched.items = std::move(list.items);
        if constexpr (std::is_same_v<List, ParsedSecretList>)
            sources->unreadableSecrets = std::move(list.unreadable);
    } catch (...) {
        ((*sources).*slot).state = coverageState(std::current_exception());
    }
    co_return true;
}

CertSourceCoverage coverageChip(const char* id, const char* label, const char* symbol, CertSourceCoverage::State state)
{
    return {id, label, symbol, std::move(state)};
}

} // namespace

boost::asio::awaitable<FetchedSources> fetchSources(client::DynamicClient client)
{
    auto sources = std::make_shared<FetchedSources>();
    std::vector<boost::asio::awaitable<bool>> tasks;
    tasks.push_back(fetchSourceInto<ParsedSecretList>(client, paths::secrets, {{"fieldSelector", "type=kubernetes.io/tls"}}, sources,
                                          &FetchedSources::secrets));
    tasks.push_back(fetchSourceInto<ParsedCRList>(client, paths::certificates, {}, sources, &FetchedSources::crs));
    tasks.push_back(fetchSourceInto<ParsedValidatingList>(client, paths::validatingWebhooks, {}, sources,
                                                          &FetchedSources::validating));
    tasks.push_back(fetchSourceInto<ParsedMutatingList>(client, paths::mutatingWebhooks, {}, sources,
                                                        &FetchedSources::mutating));
    tasks.push_back(fetchSourceInto<ParsedAPIServiceList>(client, paths::apiServices, {}, sources,
                                                          &FetchedSources::apiServices));
    tasks.push_back(fetchSourceInto<ParsedCRDList>(client, paths::crds, {}, sources, &FetchedSources::crds));
    tasks.push_back(fetchSourceInto<ParsedPodList>(client, paths::pods, {}, sources, &FetchedSources::pods));
    tasks.push_back(fetchSourceInto<ParsedServiceList>(client, paths::services, {}, sources, &FetchedSources::services));
    co_await async::collectAll(std::move(tasks));
    co_return std::move(*sources);
}

CertSourceCoverage::State coverageState(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const client::DynamicClientError& failure) {
        if (failure.kind() == client::DynamicClientError::Kind::httpStatus && failure.code() == 403)
            return CertSourceCoverage::State::denied();
        if (failure.kind() == client::DynamicClientError::Kind::httpStatus && failure.code() == 404)
            return CertSourceCoverage::State::absent();
        return CertSourceCoverage::State::error(failure.description());
    } catch (...) {
        return CertSourceCoverage::State::error(client::exceptionText(error));
    }
}

std::vector<CertSourceCoverage> coverageList(const FetchedSources& sources)
{
    using Case = CertSourceCoverage::State::Case;
    auto webhooks = sources.validating.state;
    if (webhooks.kind == Case::ok)
        webhooks = sources.mutating.state.kind == Case::ok
                       ? CertSourceCoverage::State::ok(sources.validating.state.count + sources.mutating.state.count)
                       : sources.mutating.state;
    return {coverageChip("secrets", "TLS Secrets", "key.fill", sources.secrets.state),
            coverageChip("crs", "Certificate CRs", "arrow.triangle.2.circlepath", sources.crs.state),
            coverageChip("webhooks", "Webhook bundles", "arrow.uturn.left.circle", webhooks),
            coverageChip("apiservices", "APIServices", "server.rack", sources.apiServices.state),
            coverageChip("crds", "CRD conversion", "arrow.left.arrow.right", sources.crds.state),
            coverageChip("pods", "Pod join", "shippingbox", sources.pods.state),
            coverageChip("services", "Service join", "network", sources.services.state)};
}

} // namespace dorvane::certificates
