#include "Platform/tls/TlsEngine.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <climits>
#include <new>
#include <stdexcept>

namespace dorvane::tls {

namespace asio = boost::asio;

namespace {

// A TLS record header: type, version, then the length of what follows.
constexpr std::size_t recordHeaderBytes = 5;

} // namespace

TlsEngine::TlsEngine(ssl_ctx_st* context) : ssl_(SSL_new(context))
{
    if (!ssl_)
        throw std::bad_alloc();
    input_ = BIO_new(BIO_s_mem());
    output_ = BIO_new(BIO_s_mem());
    if (!input_ || !output_) {
        BIO_free(input_);
        BIO_free(output_);
        SSL_free(ssl_);
        throw std::bad_alloc();
    }
    // An empty input is "more to come", never an end of stream: the next layer reports the end.
    BIO_set_mem_eof_return(input_, -1);
    BIO_set_mem_eof_return(output_, -1);
    SSL_set_bio(ssl_, input_, output_);
    SSL_set_mode(ssl_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A renegotiation would change the peer's identity mid-connection; nothing here needs one.
    SSL_set_options(ssl_, SSL_OP_NO_RENEGOTIATION);
}

TlsEngine::~TlsEngine() { SSL_free(ssl_); }

void TlsEngine::begin(Role role)
{
    if (role == Role::client)
        SSL_set_connect_state(ssl_);
    else
        SSL_set_accept_state(ssl_);
}

TlsEngine::Step TlsEngine::finish(int result, boost::system::error_code& error)
{
    // As Asio's stream maps them: the first queued OpenSSL error carries the reason.
    const int status = SSL_get_error(ssl_, result);
    const auto reason = static_cast<int>(ERR_get_error());
    switch (status) {
    case SSL_ERROR_NONE:
        error = {};
        return Step::done;
    case SSL_ERROR_WANT_READ:
        error = {};
        return Step::needInput;
    case SSL_ERROR_ZERO_RETURN:
        error = asio::error::eof;
        return Step::done;
    case SSL_ERROR_SSL:
        error = boost::system::error_code(reason, asio::error::get_ssl_category());
        break;
    case SSL_ERROR_SYSCALL:
        error = reason ? boost::system::error_code(reason, asio::error::get_ssl_category())
                       : boost::system::error_code(asio::ssl::error::unspecified_system_error);
        break;
    default:
        error = asio::ssl::error::unexpected_result;
        break;
    }
    if (!error) // a failure OpenSSL gave no reason for must still read as one
        error = asio::ssl::error::unexpected_result;
    failed_ = error;
    return Step::done;
}

TlsEngine::Step TlsEngine::handshake(boost::system::error_code& error)
{
    if (failed_) {
        error = failed_;
        return Step::done;
    }
    ERR_clear_error();
    return finish(SSL_do_handshake(ssl_), error);
}

std::size_t TlsEngine::read(void* data, std::size_t size, Step& step, boost::system::error_code& error)
{
    step = Step::done;
    error = {};
    if (failed_) {
        error = failed_;
        return 0;
    }
    std::size_t total = 0;
    auto* out = static_cast<char*>(data);
    while (total < size) {
        std::size_t got = 0;
        ERR_clear_error();
        const int result = SSL_read_ex(ssl_, out + total, size - total, &got);
        if (result == 1) {
            total += got;
            continue;
        }
        boost::system::error_code failure;
        const Step next = finish(result, failure);
        // Bytes already read are handed over first; the failure comes again on the next read.
        if (total == 0) {
            step = next;
            error = failure;
        }
        break;
    }
    return total;
}

void TlsEngine::write(const void* data, std::size_t size, boost::system::error_code& error)
{
    error = {};
    if (failed_) {
        error = failed_;
        return;
    }
    if (size == 0)
        return;
    ERR_clear_error();
    std::size_t written = 0;
    // A memory output never refuses bytes, so one call takes all of them.
    const int result = SSL_write_ex(ssl_, data, size, &written);
    if (result != 1)
        finish(result, error);
    else if (written != size)
        error = failed_ = asio::ssl::error::unexpected_result;
}

TlsEngine::Step TlsEngine::shutdown(boost::system::error_code& error)
{
    error = {};
    if (failed_) {
        error = failed_;
        return Step::done;
    }
    ERR_clear_error();
    int result = SSL_shutdown(ssl_);
    if (result == 0) // close_notify sent; a second call waits for the peer's
        result = SSL_shutdown(ssl_);
    if (result == 1)
        return Step::done;
    return finish(result, error);
}

void TlsEngine::putInput(const void* data, std::size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const int chunk = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
        const int put = BIO_write(input_, bytes, chunk);
        if (put <= 0)
            throw std::bad_alloc();
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

bool TlsEngine::hasBufferedInput() const
{
    if (SSL_pending(ssl_) > 0)
        return true;
    char* data = nullptr;
    const long size = BIO_get_mem_data(input_, &data);
    if (size < static_cast<long>(recordHeaderBytes) || !data)
        return false;
    const auto length = (std::size_t(static_cast<unsigned char>(data[3])) << 8) | static_cast<unsigned char>(data[4]);
    return std::size_t(size) >= recordHeaderBytes + length;
}

bool TlsEngine::hasOutput() const { return BIO_ctrl_pending(output_) > 0; }

void TlsEngine::takeOutput(std::vector<char>& into)
{
    const std::size_t pending = BIO_ctrl_pending(output_);
    into.resize(pending);
    std::size_t taken = 0;
    while (taken < pending) {
        const int chunk = static_cast<int>(std::min<std::size_t>(pending - taken, INT_MAX));
        const int got = BIO_read(output_, into.data() + taken, chunk);
        if (got <= 0)
            break;
        taken += static_cast<std::size_t>(got);
    }
    into.resize(taken);
}

void TlsEngine::mapEndOfStream(boost::system::error_code& error) const
{
    if (error != asio::error::eof)
        return;
    if (BIO_ctrl_pending(input_) > 0 || (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) == 0)
        error = asio::ssl::error::stream_truncated;
}

} // namespace dorvane::tls
