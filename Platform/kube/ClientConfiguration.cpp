#include "Platform/kube/ClientConfiguration.h"

#include "Platform/kube/ExecCredentialProvider.h"
#include "Platform/kube/TokenFileSource.h"

namespace dorvane::kube {

const char* authenticationKindName(const Authentication& authentication)
{
    static constexpr const char* names[] = {"none", "basic", "bearer", "token file", "client certificate", "exec"};
    return names[authentication.index()];
}

std::string ClientConfiguration::description() const
{
    std::string text = "server " + server;
    if (insecureSkipTlsVerify)
        text += ", TLS verification skipped";
    else
        text += certificateAuthorityPem ? ", configured CA" : ", system trust roots";
    if (!tlsServerName.empty())
        text += ", server name " + tlsServerName;
    if (!proxyUrl.empty())
        text += ", proxy configured";
    text += ", auth ";
    text += authenticationKindName(authentication);
    if (const auto* basic = std::get_if<auth::Basic>(&authentication))
        text += " as " + basic->username;
    else if (const auto* file = std::get_if<auth::TokenFile>(&authentication); file && file->source)
        text += " " + file->source->path().string();
    else if (const auto* exec = std::get_if<auth::Exec>(&authentication); exec && exec->provider)
        text += " " + exec->provider->config().command;
    if (!impersonation.user.empty())
        text += ", impersonating " + impersonation.user;
    return text;
}

} // namespace dorvane::kube
