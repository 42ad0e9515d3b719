// The TLS state of one connection, over memory rather than a socket: ciphertext read from the
// network is put in, plaintext comes out, and whatever TLS has to send (records, handshake
// messages, alerts) waits as output until the stream writes it. Many records pass through per
// call, so a stream built on it moves large batches per system call. The network reads straight
// into the engine's input and writes straight from its output, so no record is copied between
// buffers on the way. Errors carry the codes Asio's own TLS stream gives, so the texts users see
// stay the same.
#pragma once

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;
struct bio_st;
struct bio_method_st;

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

    // Room for at least `size` bytes of ciphertext behind what is buffered, for a network read;
    // valid until the next call on the engine. `commitInput` then takes in what the read brought.
    char* inputSpace(std::size_t size);
    void commitInput(std::size_t size);
    // Decrypted bytes not yet read, or at least one whole record waiting to be decrypted.
    bool hasBufferedInput() const;

    bool hasOutput() const { return !output_.empty(); }
    // Fails the connection, now and for every later operation, when more than `limit` bytes of output
    // wait: what reads produce (a key update reply for each key update the peer asks for) piles up
    // while the next layer cannot take it, and the peer must not grow it without bound.
    bool outputWithin(std::size_t limit, boost::system::error_code& error);
    // Moves all pending output into `into`, whose storage the engine keeps for later output.
    void takeOutput(std::vector<char>& into);

    // The error of a next layer that failed while TLS needed its bytes: an end of stream
    // without the peer's close_notify is a truncated stream.
    void mapEndOfStream(boost::system::error_code& error) const;

private:
    Step finish(int result, boost::system::error_code& error);
    std::size_t bufferedInput() const { return inputEnd_ - inputBegin_; }

    // OpenSSL's side of the buffers: one BIO reads the input and appends to the output.
    static bio_method_st* bufferMethod();
    static int readInput(bio_st* bio, char* data, std::size_t size, std::size_t* read);
    static int appendOutput(bio_st* bio, const char* data, std::size_t size, std::size_t* written);
    static long control(bio_st* bio, int command, long number, void* pointer);

    ssl_st* ssl_ = nullptr;
    std::vector<char> input_; // ciphertext in [inputBegin_, inputEnd_)
    std::size_t inputBegin_ = 0;
    std::size_t inputEnd_ = 0;
    std::vector<char> output_;
    boost::system::error_code failed_; // once TLS failed, every later operation fails the same way
};

} // namespace dorvane::tls
