// The TLS state of one connection, over memory rather than a socket: ciphertext read from the
// network is put in, plaintext comes out, and whatever TLS has to send (records, handshake
// messages, alerts) waits as output until the stream writes it. Many records pass through per
// call, so a stream built on it moves large batches per system call. Errors carry the codes
// Asio's own TLS stream gives, so the texts users see stay the same.
#pragma once

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;
struct bio_st;

namespace dorvane::tls {

class TlsEngine {
public:
    enum class Role { client, server };
    // What an operation needs to go on: nothing more (it finished, or failed), or more ciphertext.
    enum class Step { done, needInput };

    explicit TlsEngine(ssl_ctx_st* context);
    ~TlsEngine();
    TlsEngine(const TlsEngine&) = delete;
    TlsEngine& operator=(const TlsEngine&) = delete;

    ssl_st* native() const { return ssl_; }

    // Sets the side this end takes; once, before the first handshake step.
    void begin(Role role);
    Step handshake(boost::system::error_code& error);
    // Decrypts into `data` whatever buffered ciphertext allows, record after record, until `size`
    // bytes are filled or the next record is incomplete (`step` is then needInput when nothing came).
    std::size_t read(void* data, std::size_t size, Step& step, boost::system::error_code& error);
    // Encrypts all `size` bytes into the output.
    void write(const void* data, std::size_t size, boost::system::error_code& error);
    // Sends close_notify; needInput while the peer's close_notify is still to come.
    Step shutdown(boost::system::error_code& error);

    void putInput(const void* data, std::size_t size);
    // Decrypted bytes not yet read, or at least one whole record waiting to be decrypted.
    bool hasBufferedInput() const;

    bool hasOutput() const;
    // Moves all pending output into `into` (replacing what it held).
    void takeOutput(std::vector<char>& into);

    // The error of a next layer that failed while TLS needed its bytes: an end of stream
    // without the peer's close_notify is a truncated stream.
    void mapEndOfStream(boost::system::error_code& error) const;

private:
    Step finish(int result, boost::system::error_code& error);

    ssl_st* ssl_ = nullptr;
    bio_st* input_ = nullptr;  // owned by ssl_
    bio_st* output_ = nullptr; // owned by ssl_
    boost::system::error_code failed_; // once TLS failed, every later operation fails the same way
};

} // namespace dorvane::tls
