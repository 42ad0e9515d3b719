// The certificates of a kubeconfig context: its user's client certificate and its cluster's CA, as
// records, with the kubeconfig's coverage state. Reads files: run it off the main thread.
#pragma once

#include "Dorvane/certificates/CertRecord.h"
#include "Dorvane/certificates/CertSourceCoverage.h"
#include "Platform/system/EnvironmentVariables.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::certificates {

struct KubeconfigCertificates {
    std::vector<CertRecord> records; // client certificate first, then the cluster CA
    CertSourceCoverage::State state;
};

/// Absent without a context; "kubeconfig unreadable" when the file does not load or lacks the
/// context. Certificate files named by a relative path are read from the kubeconfig's folder (as
/// kubectl does) and "~/" from the home directory; a file that cannot be read makes no record.
KubeconfigCertificates readKubeconfigCertificates(const std::filesystem::path& kubeconfig,
                                                  const std::optional<std::string>& contextName,
                                                  const EnvironmentVariables& environment, const CertThresholds& thresholds);

/// The bytes of a certificate field: the Base64 `data` decoded when present, else the file (a
/// relative path as the loader joined it to `folder`, "~/" from the home directory); none when
/// neither is set or the file cannot be read.
std::optional<std::string> kubeconfigCertificateBytes(const std::optional<std::string>& data, const std::filesystem::path& file,
                                                      const std::filesystem::path& folder, const EnvironmentVariables& environment);

/// The kubeconfig's chip.
CertSourceCoverage kubeconfigCoverage(CertSourceCoverage::State state);

} // namespace dorvane::certificates
