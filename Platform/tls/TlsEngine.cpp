#include "Platform/tls/TlsEngine.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace dorvane::tls {

namespace asio = boost::asio;

namespace {

// A TLS record header: type, version, then the length of what follows.
constexpr std::size_t recordHeaderBytes = 5;

} // namespace

// The one BIO type of every engine, made once for the process; null when OpenSSL cannot make it.
BIO_METHOD* TlsEngine::bufferMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "dorvane tls buffers");
        if (made && (BIO_meth_set_read_ex(made, &TlsEngine::readInput) != 1 ||
                     BIO_meth_set_write_ex(made, &TlsEngine::appendOutput) != 1 ||
                     BIO_meth_set_ctrl(made, &TlsEngine::control) != 1)) {
            BIO_meth_free(made);
            made = nullptr;
        }
        return made;
    }();
    return method;
}

TlsEngine::TlsEngine(ssl_ctx_st* context) : ssl_(SSL_new(context))
{
    if (!ssl_)
        throw std::bad_alloc();
    BIO* bio = bufferMethod() ? BIO_new(bufferMethod()) : nullptr;
    if (!bio) {
        SSL_free(ssl_);
        throw std::bad_alloc();
    }
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    // One BIO both ways: SSL takes the one reference, and frees it with itself.
    SSL_set_bio(ssl_, bio, bio);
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

char* TlsEngine::inputSpace(std::size_t size)
{
    // What is left is at most part of a record: moving it to the front is cheap.
    if (inputBegin_ > 0) {
        std::memmove(input_.data(), input_.data() + inputBegin_, bufferedInput());
        inputEnd_ -= inputBegin_;
        inputBegin_ = 0;
    }
    if (input_.size() < inputEnd_ + size)
        input_.resize(inputEnd_ + size);
    return input_.data() + inputEnd_;
}

void TlsEngine::commitInput(std::size_t size) { inputEnd_ = std::min(inputEnd_ + size, input_.size()); }

bool TlsEngine::hasBufferedInput() const
{
    if (SSL_pending(ssl_) > 0)
        return true;
    if (bufferedInput() < recordHeaderBytes)
        return false;
    const auto* header = input_.data() + inputBegin_;
    const auto length =
        (std::size_t(static_cast<unsigned char>(header[3])) << 8) | static_cast<unsigned char>(header[4]);
    return bufferedInput() >= recordHeaderBytes + length;
}

bool TlsEngine::outputWithin(std::size_t limit, boost::system::error_code& error)
{
    if (output_.size() <= limit)
        return true;
    error = failed_ = boost::system::error_code(static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_TOO_MANY_KEY_UPDATES)),
                                                asio::error::get_ssl_category());
    return false;
}

void TlsEngine::takeOutput(std::vector<char>& into)
{
    into.swap(output_);
    output_.clear();
}

int TlsEngine::readInput(bio_st* bio, char* data, std::size_t size, std::size_t* read)
{
    auto& engine = *static_cast<TlsEngine*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const std::size_t taken = std::min(size, engine.bufferedInput());
    if (taken == 0) {
        // An empty input is "more to come", never an end of stream: the next layer reports the end.
        BIO_set_retry_read(bio);
        *read = 0;
        return 0;
    }
    std::memcpy(data, engine.input_.data() + engine.inputBegin_, taken);
    // Only inputSpace moves what is left to the front: a network read may be filling the room
    // behind it meanwhile.
    engine.inputBegin_ += taken;
    *read = taken;
    return 1;
}

int TlsEngine::appendOutput(bio_st* bio, const char* data, std::size_t size, std::size_t* written)
{
    auto& engine = *static_cast<TlsEngine*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    engine.output_.insert(engine.output_.end(), data, data + size);
    *written = size;
    return 1;
}

long TlsEngine::control(bio_st* bio, int command, long, void*)
{
    const auto& engine = *static_cast<const TlsEngine*>(BIO_get_data(bio));
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_PENDING:
        return static_cast<long>(engine.bufferedInput());
    case BIO_CTRL_WPENDING:
        return static_cast<long>(engine.output_.size());
    default:
        return 0;
    }
}

void TlsEngine::mapEndOfStream(boost::system::error_code& error) const
{
    if (error != asio::error::eof)
        return;
    if (bufferedInput() > 0 || (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) == 0)
        error = asio::ssl::error::stream_truncated;
}

} // namespace dorvane::tls
