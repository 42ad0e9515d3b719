#include "Dorvane/certificates/KubeconfigCertificates.h"

#include "Dorvane/certificates/CertificateIdentity.h"
#include "Platform/kube/Base64.h"
#include "Platform/kube/KubeConfigLoader.h"

#include <fstream>
#include <iterator>

namespace dorvane::certificates {
namespace {

// The loader joins every relative path to the kubeconfig's folder; one that began with "~" names the
// home directory instead.
std::filesystem::path homeExpandedPath(const std::filesystem::path& path, const std::filesystem::path& folder,
                                   const EnvironmentVariables& environment)
{
    auto relative = folder.empty() ? path : path.lexically_relative(folder);
    if (relative.empty() || *relative.begin() != "~")
        return path;
    const auto home = environment.homeDirectory();
    if (!home)
        return path;
    std::filesystem::path expanded = *home;
    for (auto part = std::next(relative.begin()); part != relative.end(); ++part)
        expanded /= *part;
    return expanded;
}

std::optional<std::string> kubeconfigFileContents(const std::filesystem::path& path)
{
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::optional<CertRecord> kubeconfigRecord(const std::optional<std::string>& bytes, CertRecord::Kind kind, std::string id,
                                 std::string name, const CertThresholds& thresholds)
{
    if (!bytes)
        return std::nullopt;
    auto chain = uniqueCertificates(parseCertificateBundle(*bytes));
    if (chain.empty())
        return std::nullopt;
    CertRecord made;
    made.id = std::move(id);
    made.kind = kind;
    made.name = std::move(name);
    made.leaf = chain.front();
    made.chain = std::move(chain);
    made.describe(*made.leaf);
    made.thresholds = thresholds;
    return made;
}

} // namespace

std::optional<std::string> kubeconfigCertificateBytes(const std::optional<std::string>& data, const std::filesystem::path& file,
                                                      const std::filesystem::path& folder, const EnvironmentVariables& environment)
{
    if (data)
        return kube::decodeBase64(*data);
    if (file.empty())
        return std::nullopt;
    return kubeconfigFileContents(homeExpandedPath(file, folder, environment));
}

KubeconfigCertificates readKubeconfigCertificates(const std::filesystem::path& kubeconfig,
                                                  const std::optional<std::string>& contextName,
                                                  const EnvironmentVariables& environment, const CertThresholds& thresholds)
{
    if (!contextName)
        return {{}, CertSourceCoverage::State::absent()};
    const auto unreadable = KubeconfigCertificates{{}, CertSourceCoverage::State::error("kubeconfig unreadable")};
    std::optional<kube::KubeConfig> config;
    try {
        config = kube::loadKubeConfig(kubeconfig);
    } catch (...) {
        return unreadable;
    }
    const auto* context = config->findContext(*contextName);
    if (!context)
        return unreadable;
    const auto folder = config->location.empty() ? std::filesystem::path() : config->location.parent_path();
    KubeconfigCertificates result;
    if (const auto* user = config->findUser(context->context.user))
        if (auto made = kubeconfigRecord(kubeconfigCertificateBytes(user->user.clientCertificateData, user->user.clientCertificate, folder,
                                                environment),
                               CertRecord::Kind::kubeconfigClient, "kubeconfig|client|" + *contextName,
                               "client certificate \u00b7 " + *contextName, thresholds))
            result.records.push_back(std::move(*made));
    if (const auto* cluster = config->findCluster(context->context.cluster))
        if (auto made = kubeconfigRecord(kubeconfigCertificateBytes(cluster->cluster.certificateAuthorityData,
                                                cluster->cluster.certificateAuthority, folder, environment),
                               CertRecord::Kind::kubeconfigCA, "kubeconfig|ca|" + *contextName,
                               "cluster CA \u00b7 " + *contextName, thresholds))
            result.records.push_back(std::move(*made));
    result.state = CertSourceCoverage::State::ok(std::int64_t(result.records.size()));
    return result;
}

CertSourceCoverage kubeconfigCoverage(CertSourceCoverage::State state)
{
    return {"kubeconfig", "kubeconfig", "person.badge.key", std::move(state)};
}

} // namespace dorvane::certificates
