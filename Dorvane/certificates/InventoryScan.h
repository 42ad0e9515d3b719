// One scan of every certificate source a session reads: the API sources fetched at once (decoded
// where they were read), then the records, the coverage and the kubeconfig's certificates made on
// the event-loop group, so that the main thread only publishes what the scan returns.
#pragma once

#include "Dorvane/certificates/CertRecord.h"
#include "Dorvane/certificates/CertSourceCoverage.h"
#include "Dorvane/client/DynamicClient.h"
#include "Platform/system/EnvironmentVariables.h"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct InventoryScan {
    /// Where the kubeconfig's certificates are read from.
    struct Kubeconfig {
        std::filesystem::path file;
        std::optional<std::string> context; // none: the kubeconfig chip reads "absent"
        EnvironmentVariables environment;
    };

    std::vector<CertRecord> records; // the API sources' records, then the kubeconfig's
    std::vector<CertSourceCoverage> coverage; // the API sources' chips, then the kubeconfig's

    static boost::asio::awaitable<InventoryScan> run(client::DynamicClient client, Kubeconfig kubeconfig,
                                                     CertThresholds thresholds);
};

} // namespace dorvane::certificates
