#include "Dorvane/fleet/ErrorDebugText.h"

#include "Dorvane/client/CredentialHeaderError.h"
#include "Dorvane/client/DecodingError.h"
#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/HttpClientError.h"
#include "Dorvane/client/TransportFailure.h"
#include "Platform/kube/ExecCredentialError.h"

#include <boost/system/system_error.hpp>

#include <system_error>
#include <typeinfo>

namespace dorvane::fleet {
namespace {

std::string codeText(const boost::system::error_code& code)
{
    if (!code)
        return {};
    return std::string("(") + code.category().name() + ":" + std::to_string(code.value()) + ")";
}

const char* httpKindName(client::HttpClientError::Kind kind)
{
    using Kind = client::HttpClientError::Kind;
    switch (kind) {
    case Kind::connect: return "connect";
    case Kind::tls: return "tls";
    case Kind::protocol: return "protocol";
    case Kind::closed: return "closed";
    case Kind::timedOut: return "timedOut";
    }
    return "unknown";
}

const char* transportKindName(client::TransportFailure::Kind kind)
{
    using Kind = client::TransportFailure::Kind;
    switch (kind) {
    case Kind::deadlineExceeded: return "deadlineExceeded";
    case Kind::responseTooLarge: return "responseTooLarge";
    case Kind::lineTooLarge: return "lineTooLarge";
    case Kind::overflow: return "overflow";
    case Kind::mutationResponseIncomplete: return "mutationResponseIncomplete";
    case Kind::mutationNotSent: return "mutationNotSent";
    case Kind::mutationResponseInvalid: return "mutationResponseInvalid";
    case Kind::incompleteWatchLine: return "incompleteWatchLine";
    }
    return "unknown";
}

const char* dynamicKindName(client::DynamicClientError::Kind kind)
{
    using Kind = client::DynamicClientError::Kind;
    switch (kind) {
    case Kind::badURL: return "badURL";
    case Kind::httpStatus: return "httpStatus";
    case Kind::conflict: return "conflict";
    }
    return "unknown";
}

const char* decodingKindName(client::DecodingError::Kind kind)
{
    using Kind = client::DecodingError::Kind;
    switch (kind) {
    case Kind::dataCorrupted: return "dataCorrupted";
    case Kind::keyNotFound: return "keyNotFound";
    case Kind::typeMismatch: return "typeMismatch";
    case Kind::valueNotFound: return "valueNotFound";
    }
    return "unknown";
}

} // namespace

std::string errorDebugText(const std::exception_ptr& failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const client::HttpClientError& error) {
        return std::string("HttpClientError.") + httpKindName(error.kind()) + codeText(error.code());
    } catch (const client::TransportFailure& error) {
        return std::string("TransportFailure.") + transportKindName(error.kind());
    } catch (const client::DynamicClientError& error) {
        return std::string("DynamicClientError.") + dynamicKindName(error.kind()) + "(" + std::to_string(error.code()) + ")";
    } catch (const client::DecodingError& error) {
        return std::string("DecodingError.") + decodingKindName(error.kind());
    } catch (const kube::ExecCredentialError&) {
        return "ExecCredentialError";
    } catch (const client::CredentialHeaderError&) {
        return "CredentialHeaderError";
    } catch (const boost::system::system_error& error) {
        return "system_error" + codeText(error.code());
    } catch (const std::system_error& error) {
        return std::string("system_error(") + error.code().category().name() + ":" + std::to_string(error.code().value()) + ")";
    } catch (const std::exception& error) {
        return typeid(error).name();
    } catch (...) {
        return "unknown";
    }
}

} // namespace dorvane::fleet
