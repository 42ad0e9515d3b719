// The source fetches of a scan: one unpaged GET each, decoded and read as its body arrives on the
// request's executor (off the main thread), every failure turned into a coverage state.
#pragma once

#include "Dorvane/certificates/FetchedSources.h"
#include "Dorvane/client/DynamicClient.h"

#include <boost/asio/awaitable.hpp>

#include <exception>
#include <vector>

namespace dorvane::certificates {

namespace paths {
inline constexpr const char* secrets = "/api/v1/secrets";
inline constexpr const char* certificates = "/apis/cert-manager.io/v1/certificates";
inline constexpr const char* validatingWebhooks = "/apis/admissionregistration.k8s.io/v1/validatingwebhookconfigurations";
inline constexpr const char* mutatingWebhooks = "/apis/admissionregistration.k8s.io/v1/mutatingwebhookconfigurations";
inline constexpr const char* apiServices = "/apis/apiregistration.k8s.io/v1/apiservices";
inline constexpr const char* crds = "/apis/apiextensions.k8s.io/v1/customresourcedefinitions";
inline constexpr const char* pods = "/api/v1/pods";
inline constexpr const char* services = "/api/v1/services";
} // namespace paths

/// Every source at once; returns when all have answered.
boost::asio::awaitable<FetchedSources> fetchSources(client::DynamicClient client);

/// 403 denied, 404 absent, anything else an error with its description.
CertSourceCoverage::State coverageState(const std::exception_ptr& error);

/// The seven chips of the API sources; the webhooks chip merges both lists (the first one not ok
/// wins, else the counts add up).
std::vector<CertSourceCoverage> coverageList(const FetchedSources& sources);

} // namespace dorvane::certificates
