#include "Platform/kube/ClientConfigurationBuilder.h"

#include "Platform/kube/Base64.h"
#include "Platform/kube/KubeConfigError.h"
#include "Platform/kube/Pem.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

#include <sys/stat.h>

namespace dorvane::kube {

namespace {

using Kind = KubeConfigError::Kind;

[[noreturn]] void invalidCredentials(const std::string& subject, const yaml::Mark& mark, const std::string& detail)
{
    throw KubeConfigError(Kind::invalidCredentials, subject, detail, mark);
}

// A file field holding a line break, or more than any path the system takes, holds pasted data,
// maybe a private key: the message names the field but does not repeat its text.
std::string fieldAndPath(const std::filesystem::path& path, const std::string& field)
{
    const std::string& text = path.native();
    if (text.size() > PATH_MAX || text.find_first_of("\r\n") != std::string::npos)
        return field + " (which holds no file name; inline data goes in " + field + "-data)";
    return field + " " + text;
}

std::string readFile(const std::filesystem::path& path, const std::string& field, const std::string& subject,
                     const yaml::Mark& mark)
{
    auto refuse = [&](const std::string& reason) {
        invalidCredentials(subject, mark, fieldAndPath(path, field) + " cannot be read: " + reason);
    };
    // Every failure of the file system (not only "not found") becomes this entry's error.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        refuse(std::strerror(EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in)
        refuse(std::strerror(errno));
    std::string text;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > (4u << 20))
            invalidCredentials(subject, mark, fieldAndPath(path, field) + " is larger than 4 MiB");
    }
    if (!in.eof())
        refuse(std::strerror(errno));
    return text;
}

// A "-data" field wins over its file field, as kubectl has it.
std::optional<std::string> dataOrFile(const std::optional<std::string>& data, const std::filesystem::path& file,
                                      const std::string& field, const std::string& subject, const yaml::Mark& mark)
{
    if (data && !data->empty()) {
        auto decoded = decodeBase64(*data);
        if (!decoded)
            invalidCredentials(subject, mark, field + "-data is not Base64");
        return decoded;
    }
    if (!file.empty())
        return readFile(file, field, subject, mark);
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return text;
}

Authentication makeExec(const ExecConfig& exec, const std::string& subject, const yaml::Mark& mark,
                        const KubeConfig& config, const ClusterRecord& cluster,
                        const std::optional<std::string>& caPem, const ExecProviderOptions& options)
{
    if (exec.command.empty())
        invalidCredentials(subject, mark, "exec.command must be given");
    const bool v1 = exec.apiVersion == "client.authentication.k8s.io/v1";
    if (!v1 && exec.apiVersion != "client.authentication.k8s.io/v1beta1")
        invalidCredentials(subject, mark,
                           "exec.apiVersion \"" + exec.apiVersion +
                               "\" is not supported; use client.authentication.k8s.io/v1 or v1beta1");
    ExecConfig checked = exec;
    if (checked.interactiveMode.empty()) {
        if (v1)
            invalidCredentials(subject, mark, "exec.interactiveMode must be given for client.authentication.k8s.io/v1");
        checked.interactiveMode = "IfAvailable";
    }
    if (checked.interactiveMode != "Never" && checked.interactiveMode != "IfAvailable" &&
        checked.interactiveMode != "Always")
        invalidCredentials(subject, mark,
                           "exec.interactiveMode \"" + checked.interactiveMode +
                               "\" is not one of Never, IfAvailable and Always");
    ExecClusterInfo info;
    info.server = cluster.server;
    info.tlsServerName = cluster.tlsServerName;
    info.insecureSkipTlsVerify = cluster.insecureSkipTlsVerify;
    info.certificateAuthorityPem = caPem;
    info.proxyUrl = cluster.proxyUrl;
    info.config = cluster.execExtension;
    const auto base = config.location.empty() ? std::filesystem::path() : config.location.parent_path();
    return auth::Exec{std::make_shared<ExecCredentialProvider>(std::move(checked), base, std::move(info), options)};
}

} // namespace

ClientConfiguration makeClientConfiguration(const KubeConfig& config, std::string_view contextName,
                                            const ClientConfigurationOptions& options)
{
    const auto* context = config.findContext(contextName);
    if (!context)
        throw KubeConfigError(Kind::contextNotFound, std::string(contextName));
    const auto* namedCluster = config.findCluster(context->context.cluster);
    if (!namedCluster)
        throw KubeConfigError(Kind::clusterNotFound, context->name, context->context.cluster, context->mark);
    const NamedUser* namedUser = nullptr;
    if (!context->context.user.empty()) {
        namedUser = config.findUser(context->context.user);
        if (!namedUser)
            throw KubeConfigError(Kind::userNotFound, context->name, context->context.user, context->mark);
    }

    const auto& cluster = namedCluster->cluster;
    const std::string clusterSubject = "The cluster \"" + namedCluster->name + "\"";
    if (cluster.server.empty())
        throw KubeConfigError(Kind::missingServer, namedCluster->name, {}, namedCluster->mark);

    ClientConfiguration result;
    result.server = cluster.server;
    result.insecureSkipTlsVerify = cluster.insecureSkipTlsVerify;
    result.tlsServerName = cluster.tlsServerName;
    result.proxyUrl = cluster.proxyUrl;
    const auto caPem = dataOrFile(cluster.certificateAuthorityData, cluster.certificateAuthority,
                                  "certificate-authority", clusterSubject, namedCluster->mark);
    if (caPem) {
        if (cluster.insecureSkipTlsVerify)
            invalidCredentials(clusterSubject, namedCluster->mark,
                               "certificate-authority cannot be combined with insecure-skip-tls-verify");
        const auto count = countPemCertificates(*caPem);
        if (!count || *count == 0)
            invalidCredentials(clusterSubject, namedCluster->mark, "certificate-authority holds no PEM certificate");
        result.certificateAuthorityPem = caPem;
    }
    if (!namedUser)
        return result;

    const auto& user = namedUser->user;
    const std::string userSubject = "The user \"" + namedUser->name + "\"";
    const auto& mark = namedUser->mark;
    // An auth provider we cannot run must not quietly fall back to whatever else the entry holds.
    if (user.authProvider)
        throw KubeConfigError(Kind::unsupportedAuthProvider, namedUser->name,
                              user.authProvider->name.empty() ? std::string("(unnamed)") : user.authProvider->name,
                              mark);

    const bool hasToken = !user.token.empty() || !user.tokenFile.empty();
    const bool hasBasic = !user.username.empty() || !user.password.empty();
    const bool hasCertificate = (user.clientCertificateData && !user.clientCertificateData->empty()) ||
                                !user.clientCertificate.empty() ||
                                (user.clientKeyData && !user.clientKeyData->empty()) || !user.clientKey.empty();
    const bool hasExec = user.exec.has_value();
    std::vector<std::string> ways;
    if (hasToken)
        ways.push_back("token");
    if (hasBasic)
        ways.push_back("username and password");
    if (hasCertificate)
        ways.push_back("client certificate");
    if (hasExec)
        ways.push_back("exec plugin");
    if (ways.size() > 1)
        throw KubeConfigError(Kind::conflictingCredentials, namedUser->name, joined(ways), mark);

    if (!user.token.empty()) {
        result.authentication = auth::Bearer{user.token};
    } else if (!user.tokenFile.empty()) {
        result.authentication =
            auth::TokenFile{std::make_shared<TokenFileSource>(user.tokenFile, options.tokenFileCacheDuration)};
    } else if (hasBasic) {
        result.authentication = auth::Basic{user.username, user.password};
    } else if (hasCertificate) {
        auto certificate =
            dataOrFile(user.clientCertificateData, user.clientCertificate, "client-certificate", userSubject, mark);
        auto key = dataOrFile(user.clientKeyData, user.clientKey, "client-key", userSubject, mark);
        if (!certificate)
            invalidCredentials(userSubject, mark, "client-key is given without client-certificate");
        if (!key)
            invalidCredentials(userSubject, mark, "client-certificate is given without client-key");
        if (auto problem = checkClientCertificate(*certificate, *key))
            invalidCredentials(userSubject, mark, *problem);
        result.authentication = auth::ClientCertificate{std::move(*certificate), std::move(*key)};
    } else if (hasExec) {
        result.authentication =
            makeExec(*user.exec, userSubject, mark, config, cluster, result.certificateAuthorityPem, options.exec);
    }

    result.impersonation.user = user.impersonate;
    result.impersonation.groups = user.impersonateGroups;
    result.impersonation.extra = user.impersonateUserExtra;
    return result;
}

} // namespace dorvane::kube
