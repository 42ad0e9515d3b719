/*
 * Turns a kube configuration into what a connection needs: an Authorization value, impersonation
 * headers and an OpenSSL setup. Both TLS entry points end in buildContext, which fixes the
 * protocol floor, the trust roots and the client certificate; prepareTLSConnection then adds the
 * per-connection server name before the handshake. TLSContextProvider keeps the current context
 * and the certificate it was built with, both guarded by its mutex, and replaces them when an exec
 * plugin delivers a new certificate.
 */
#include "Dorvane/client/Credentials.h"

#include "Dorvane/client/CredentialHeaderError.h"
#include "Dorvane/client/HttpRequest.h"

#include "Platform/kube/Base64.h"
#include "Platform/kube/ExecCredentialProvider.h"
#include "Platform/kube/TokenFileSource.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace dorvane::client {

namespace asio = boost::asio;
namespace auth = kube::auth;

namespace {

// The Authorization value for a bearer token; `source` names where the token came from.
std::string bearer(const std::string& token, const std::string& source)
{
    if (!isFieldValue(token))
        throw CredentialHeaderError(source, "Authorization");
    return "Bearer " + token;
}

// Returns its own argument by reference, so value must outlive the use; the callers pass strings
// of the configuration, which emplace_back copies.
const std::string& checkedValue(const std::string& value, const std::string& source, const std::string& header)
{
    if (!isFieldValue(value))
        throw CredentialHeaderError(source, header);
    return value;
}

// The two PEM pointers go together: with either one null the context gets no client certificate.
std::shared_ptr<asio::ssl::context> buildContext(const kube::ClientConfiguration& config,
                                                 const std::string* certificatePem, const std::string* keyPem)
{
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    // TLS 1.2 is the floor whether or not the server is verified: skipping verification must not
    // also open the door to a downgrade.
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    if (config.insecureSkipTlsVerify) {
        context->set_verify_mode(asio::ssl::verify_none);
    } else {
        context->set_verify_mode(asio::ssl::verify_peer);
        // Configured authorities replace the system's trust roots rather than adding to them, so a
        // cluster with its own authority is not also accepted under a public one.
        if (config.certificateAuthorityPem)
            context->add_certificate_authority(asio::buffer(*config.certificateAuthorityPem));
        else
            context->set_default_verify_paths();
    }
    if (certificatePem && keyPem) {
        context->use_certificate_chain(asio::buffer(*certificatePem));
        context->use_private_key(asio::buffer(*keyPem), asio::ssl::context::pem);
    }
    return context;
}

// Upper-case letters are left out of the unreserved set on purpose, so that case folding cannot
// lose them: "Team/A" becomes "%54eam%2F%41". A "%" in the key becomes "%25", which keeps the
// encoding reversible.
std::string percentEncodeExtraKey(const std::string& key)
{
    // The API server unescapes the key of Impersonate-Extra-<key>: a header name may carry only
    // token characters, and the key's case must survive proxies that fold header names.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte above 0x7F held in a signed char would make c >> 4 a
    // negative index into hex.
    for (const unsigned char c : key) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                                c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

// Tries the authentication alternatives in turn. A client certificate matches none of them and
// ends at the last nullopt, since it is presented in the TLS handshake. An exec credential without
// a token ends there too; a certificate it may carry reaches the connection through
// TLSContextProvider::current().
asio::awaitable<std::optional<std::string>> makeAuthorizationHeader(const kube::ClientConfiguration& config)
{
    const auto& authentication = config.authentication;
    if (const auto* basic = std::get_if<auth::Basic>(&authentication))
        co_return "Basic " + kube::encodeBase64(basic->username + ":" + basic->password);
    if (const auto* token = std::get_if<auth::Bearer>(&authentication))
        co_return bearer(token->token, "token of the kubeconfig user");
    if (const auto* file = std::get_if<auth::TokenFile>(&authentication)) {
        if (!file->source)
            co_return std::nullopt;
        if (auto token = file->source->token())
            co_return bearer(*token, "token in " + file->source->path().string());
        co_return std::nullopt;
    }
    if (const auto* exec = std::get_if<auth::Exec>(&authentication)) {
        if (!exec->provider)
            co_return std::nullopt;
        const auto credential = co_await exec->provider->credential();
        if (credential->token)
            co_return bearer(*credential->token, "token from the credential plugin " + exec->provider->config().command);
    }
    co_return std::nullopt;
}

std::shared_ptr<asio::ssl::context> makeTLSConfiguration(const kube::ClientConfiguration& config)
{
    if (const auto* certificate = std::get_if<auth::ClientCertificate>(&config.authentication))
        return buildContext(config, &certificate->certificatePem, &certificate->keyPem);
    return buildContext(config, nullptr, nullptr);
}

// Verifying the peer on the context checks the certificate chain but not whom the certificate was
// issued to. The expected name or address is therefore set on each connection here.
void prepareTLSConnection(ssl_st* connection, const kube::ClientConfiguration& config, const std::string& urlHost)
{
    std::string name = config.tlsServerName.empty() ? urlHost : config.tlsServerName;
    // An IPv6 host in a URL has brackets, which neither the address parser nor OpenSSL takes:
    // "[::1]" becomes "::1".
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    boost::system::error_code notAnAddress;
    // Parsing decides between address and name; the error_code overload reports a host name as a
    // failure instead of throwing.
    asio::ip::make_address(name, notAnAddress);
    const bool isAddress = !notAnAddress;
    // SNI carries host names only (RFC 6066).
    if (!isAddress && !name.empty() && SSL_set_tlsext_host_name(connection, name.c_str()) != 1)
        throw std::runtime_error("The TLS server name " + name + " was refused.");
    // Comes after SNI, because a server may pick its certificate or route by that name even when
    // the client verifies nothing.
    if (config.insecureSkipTlsVerify)
        return;
    // Owned by the connection, so it is changed in place and not freed.
    X509_VERIFY_PARAM* parameters = SSL_get0_param(connection);
    if (isAddress) {
        if (X509_VERIFY_PARAM_set1_ip_asc(parameters, name.c_str()) != 1)
            throw std::runtime_error("The server address " + name + " cannot be verified.");
    } else {
        // A wildcard must be a whole label: "*.example.com" can match, "w*.example.com" cannot.
        X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_host(parameters, name.c_str(), name.size()) != 1)
            throw std::runtime_error("The server name " + name + " cannot be verified.");
    }
}

// context_ is built from the member config_, as the parameter has already been moved from. This
// relies on config_ being declared before context_.
TLSContextProvider::TLSContextProvider(kube::ClientConfiguration config)
    : config_(std::move(config)), context_(makeTLSConfiguration(config_))
{
}

asio::awaitable<std::shared_ptr<asio::ssl::context>> TLSContextProvider::current()
{
    const auto* exec = std::get_if<auth::Exec>(&config_.authentication);
    if (!exec || !exec->provider) {
        std::lock_guard lock(mutex_);
        co_return context_;
    }
    // Awaited before the lock is taken: a std::mutex must be unlocked by the thread that locked
    // it, and the coroutine may resume on another one.
    const auto credential = co_await exec->provider->credential();
    std::lock_guard lock(mutex_);
    // certificatePem_ starts empty, so the first certificate from the plugin builds a context. A
    // credential without a certificate keeps the context in place.
    if (credential->clientCertificatePem && *credential->clientCertificatePem != certificatePem_) {
        context_ = buildContext(config_, &*credential->clientCertificatePem, &*credential->clientKeyPem);
        // Recorded after buildContext has succeeded; if that throws, the old pair stays and the
        // next call tries again.
        certificatePem_ = *credential->clientCertificatePem;
    }
    co_return context_;
}

// Names may repeat: an extra key "scopes" with the values "view" and "edit" gives two pairs named
// "Impersonate-Extra-scopes". They must be added with an inserting call, as one that replaces
// would keep just the last. One refused value throws and no headers are returned.
std::vector<std::pair<std::string, std::string>> impersonationHeaders(const kube::ClientConfiguration& config)
{
    std::vector<std::pair<std::string, std::string>> headers;
    const auto& impersonation = config.impersonation;
    if (!impersonation.user.empty())
        headers.emplace_back("Impersonate-User",
                             checkedValue(impersonation.user, "impersonated user", "Impersonate-User"));
    for (const auto& group : impersonation.groups)
        headers.emplace_back("Impersonate-Group", checkedValue(group, "impersonated group", "Impersonate-Group"));
    for (const auto& [key, values] : impersonation.extra) {
        const std::string name = "Impersonate-Extra-" + percentEncodeExtraKey(key);
        for (const auto& value : values)
            headers.emplace_back(name, checkedValue(value, "impersonated user's extra value", name));
    }
    return headers;
}

} // namespace dorvane::client
