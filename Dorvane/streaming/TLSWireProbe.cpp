#include "Dorvane/streaming/TLSWireProbe.h"

#include "Platform/async/RunOn.h"
#include "Platform/async/Deadline.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/Sleep.h"
#include "Platform/json/JsonParseOptions.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace dorvane::streaming::TLSWireProbe {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using asio::ip::tcp;

namespace {

// What the certificate check saw. The check runs inside the handshake; the first call of a
// handshake reads the whole presented chain, later calls for the other depths change nothing.
struct ChainRecord {
    std::mutex mutex;
    bool inspected = false;
    Captured captured;
};

std::vector<x509::Certificate> parseChain(STACK_OF(X509) * presented)
{
    std::vector<x509::Certificate> chain;
    for (int i = 0; presented && i < sk_X509_num(presented); ++i) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(sk_X509_value(presented, i), &der);
        if (length <= 0)
            continue;
        auto certificate = x509::Certificate::fromDer({der, std::size_t(length)});
        OPENSSL_free(der);
        if (certificate) // an unparsable certificate is left out
            chain.push_back(std::move(*certificate));
    }
    return chain;
}

void record(ChainRecord& chainRecord, X509_STORE_CTX* context)
{
    std::lock_guard lock(chainRecord.mutex);
    if (chainRecord.inspected)
        return;
    chainRecord.inspected = true;
    // The untrusted list is what the peer sent, leaf first; the built chain only adds what a trust
    // store supplied, and this probe has none.
    STACK_OF(X509)* presented = X509_STORE_CTX_get0_untrusted(context);
    if (!presented)
        presented = X509_STORE_CTX_get0_chain(context);
    chainRecord.captured = {parseChain(presented), std::chrono::system_clock::now()};
}

std::string describe(const boost::system::error_code& error)
{
    if (error == ssl::error::stream_truncated || error == asio::error::eof)
        return "The TLS handshake failed: the endpoint closed the connection before it finished.";
    if (error.category() == asio::error::get_ssl_category())
        return "The TLS handshake failed: " + error.message() + ".";
    std::string text = error.message();
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

[[noreturn]] void fail(const boost::system::error_code& error)
{
    if (error == asio::error::operation_aborted) // cancelled: the owner's outcome, not ours
        throw boost::system::system_error(error);
    throw ProbeError::connectionFailed(describe(error));
}

asio::awaitable<Captured> handshake(std::string host, std::uint16_t port, std::optional<std::string> sni)
{
    auto executor = co_await asio::this_coro::executor;
    boost::system::error_code error;

    tcp::resolver resolver(executor);
    auto endpoints = co_await resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                                                     asio::redirect_error(asio::use_awaitable, error));
    if (error)
        fail(error);

    ssl::context context(ssl::context::tls_client);
    context.set_verify_mode(ssl::verify_peer);
    auto chainRecord = std::make_shared<ChainRecord>();
    // Fires once the chain is read: that is the answer, whatever the rest of the handshake does.
    auto chainRead = std::make_shared<asio::steady_timer>(executor, std::chrono::steady_clock::time_point::max());
    ssl::stream<tcp::socket> stream(executor, context);
    // Accepts every chain: the probe reports what it saw and never relies on the connection.
    stream.set_verify_callback([chainRecord, chainRead](bool, ssl::verify_context& verify) {
        record(*chainRecord, verify.native_handle());
        chainRead->cancel();
        return true;
    });
    if (sni && !sni->empty() && SSL_set_tlsext_host_name(stream.native_handle(), sni->c_str()) != 1)
        throw ProbeError::connectionFailed("The server name \"" + *sni + "\" cannot be sent.");

    co_await asio::async_connect(stream.lowest_layer(), endpoints, asio::redirect_error(asio::use_awaitable, error));
    if (error)
        fail(error);
    auto [order, handshakeError, chainReadError] =
        co_await asio::experimental::make_parallel_group(
            stream.async_handshake(ssl::stream_base::client, asio::deferred), chainRead->async_wait(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)chainReadError;
    boost::system::error_code ignored;
    stream.lowest_layer().close(ignored);

    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        fail(asio::error::operation_aborted);
    error = order[0] == 0 ? handshakeError : boost::system::error_code{};
    std::lock_guard lock(chainRecord->mutex);
    // A chain read before a failed handshake is still the answer: the check ran first.
    if (chainRecord->inspected) {
        if (chainRecord->captured.chain.empty())
            throw ProbeError::noCertificates();
        co_return std::move(chainRecord->captured);
    }
    if (error)
        fail(error);
    throw ProbeError::noCertificates();
}

} // namespace

asio::awaitable<Captured> capture(std::string host, std::int64_t port, std::optional<std::string> sni,
                                  std::chrono::steady_clock::duration limit)
{
    const auto clamped = std::uint16_t(std::clamp<std::int64_t>(port, 0, 65535));
    // OpenSSL starts before the event-loop group does, so that its exit-time cleanup runs after the
    // group's threads have ended and released their per-thread state.
    OPENSSL_init_ssl(0, nullptr);
    auto strand = asio::make_strand(async::EventLoopGroup::shared().context().get_executor());
    try {
        co_return co_await async::runOn(
            strand, async::withDeadline(handshake(std::move(host), clamped, std::move(sni)), limit));
    } catch (const async::DeadlineExceeded&) {
        throw ProbeError::timeout();
    }
}

std::optional<std::string> statusMessage(const std::string& errorText)
{
    const auto brace = errorText.find('{');
    if (brace == std::string::npos)
        return std::nullopt;
    boost::system::error_code error;
    const auto value = boost::json::parse(std::string_view(errorText).substr(brace), error, {}, jsonParseOptions());
    if (error || !value.is_object())
        return std::nullopt;
    const auto* message = value.as_object().if_contains("message");
    if (!message || !message->is_string())
        return std::nullopt;
    return std::string(message->as_string());
}

} // namespace dorvane::streaming::TLSWireProbe
