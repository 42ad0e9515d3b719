// A TLS stream over a next layer (a TCP socket, or Beast's tcp_stream), in place of Asio's
// ssl::stream, which moves one 16 KB record per system call: a read here takes up to 256 KiB of
// ciphertext from the next layer and decrypts every record in it; a write encrypts up to 256 KiB
// of plaintext and sends all its records in one write. The SSL_CTX comes from an
// asio::ssl::context as before; error codes are those of Asio's stream.
//
// As with Asio's stream, one read and one write may be outstanding at once, from one strand. The
// next layer sees one write at a time: output that a read produces (an alert, a key update reply)
// goes out behind a write in flight, never beside it.
//
// Beast's WebSocket stream ends a connection over it through async_teardown below (found by
// argument-dependent lookup): close_notify first, then the next layer's own teardown.
#pragma once

#include "Platform/tls/TlsEngine.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/coroutine.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace dorvane::tls {

template <typename Next>
class TlsStream {
public:
    using next_layer_type = std::remove_reference_t<Next>;
    using executor_type = typename next_layer_type::executor_type;
    // At most this much ciphertext is read, or plaintext encrypted, per call.
    static constexpr std::size_t batchBytes = 256 * 1024;
    // At most this much of what reads produce waits behind a write in flight, or for the next
    // asynchronous operation after a read_some: one key update reply is all a peer needs, and
    // thousands of them mean a peer that asks to make this end's memory grow.
    static constexpr std::size_t maxOutputFromReads = 16 * 1024;

    template <typename Argument>
    TlsStream(Argument&& argument, boost::asio::ssl::context& context)
        : next_(std::forward<Argument>(argument)), engine_(std::make_unique<TlsEngine>(context.native_handle())),
          gate_(next_.get_executor(), boost::asio::steady_timer::time_point::max())
    {
    }

    executor_type get_executor() noexcept { return next_.get_executor(); }
    next_layer_type& next_layer() { return next_; }
    const next_layer_type& next_layer() const { return next_; }
    ssl_st* native_handle() { return engine_->native(); }

    // Whether a read can give bytes without waiting for the network: decrypted bytes not yet
    // read, or a whole record taken in already.
    bool hasBufferedInput() const { return engine_->hasBufferedInput(); }

    template <typename Token>
    auto async_handshake(boost::asio::ssl::stream_base::handshake_type type, Token&& token)
    {
        engine_->begin(type == boost::asio::ssl::stream_base::client ? TlsEngine::Role::client
                                                                     : TlsEngine::Role::server);
        auto step = [](TlsEngine& engine, boost::system::error_code& error) { return engine.handshake(error); };
        return boost::asio::async_compose<Token, void(boost::system::error_code)>(
            ExchangeOp<decltype(step)>(*this, step), token, next_);
    }

    template <typename Token>
    auto async_shutdown(Token&& token)
    {
        auto step = [](TlsEngine& engine, boost::system::error_code& error) { return engine.shutdown(error); };
        return boost::asio::async_compose<Token, void(boost::system::error_code)>(
            ExchangeOp<decltype(step)>(*this, step), token, next_);
    }

    template <typename MutableBuffers, typename Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token)
    {
        return boost::asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
            ReadOp<MutableBuffers>(*this, buffers), token, next_);
    }

    template <typename ConstBuffers, typename Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token)
    {
        return boost::asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
            WriteOp<ConstBuffers>(*this, buffers), token, next_);
    }

    // Reads without sending anything: output it produces waits for the next asynchronous
    // operation. On a non-blocking next layer it ends with would_block when nothing has come.
    template <typename MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers, boost::system::error_code& error)
    {
        for (;;) {
            TlsEngine::Step step = TlsEngine::Step::done;
            const std::size_t got = decrypt(buffers, step, error);
            if (!engine_->outputWithin(maxOutputFromReads, error))
                return 0;
            if (got > 0 || error || step == TlsEngine::Step::done)
                return got;
            const std::size_t read = next_.read_some(inputSpace(), error);
            if (!takeInput(error, read, error))
                return 0;
        }
    }

private:
    // The engine's room for the next read of the next layer.
    boost::asio::mutable_buffer inputSpace() { return {engine_->inputSpace(batchBytes), batchBytes}; }

    template <typename MutableBuffers>
    std::size_t decrypt(const MutableBuffers& buffers, TlsEngine::Step& step, boost::system::error_code& error)
    {
        std::size_t total = 0;
        step = TlsEngine::Step::done;
        error = {};
        const auto end = boost::asio::buffer_sequence_end(buffers);
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != end; ++it) {
            boost::asio::mutable_buffer buffer(*it);
            if (buffer.size() == 0)
                continue;
            const std::size_t got = engine_->read(buffer.data(), buffer.size(), step, error);
            total += got;
            if (got < buffer.size())
                break;
        }
        if (total > 0) {
            step = TlsEngine::Step::done;
            error = {};
        }
        return total;
    }

    // Encrypts up to batchBytes of `buffers`; small pieces are gathered so that they share records.
    template <typename ConstBuffers>
    std::size_t encrypt(const ConstBuffers& buffers, boost::system::error_code& error)
    {
        constexpr std::size_t ownRecord = 16 * 1024; // the largest plaintext of one record
        std::size_t total = 0;
        gathered_.clear();
        auto flushGathered = [&] {
            if (!gathered_.empty() && !error)
                engine_->write(gathered_.data(), gathered_.size(), error);
            gathered_.clear();
        };
        const auto end = boost::asio::buffer_sequence_end(buffers);
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != end && total < batchBytes && !error; ++it) {
            boost::asio::const_buffer buffer(*it);
            const std::size_t take = std::min(buffer.size(), batchBytes - total);
            const auto* bytes = static_cast<const char*>(buffer.data());
            if (take >= ownRecord) {
                // What was gathered (a frame's header, say) fills its last record from the large
                // piece rather than going out as a short record of its own, so that every record
                // but the last is full: as many records, and network segments, as the bytes need.
                const std::size_t topUp = (ownRecord - gathered_.size() % ownRecord) % ownRecord;
                gathered_.insert(gathered_.end(), bytes, bytes + topUp);
                flushGathered();
                if (!error)
                    engine_->write(bytes + topUp, take - topUp, error);
            } else {
                gathered_.insert(gathered_.end(), bytes, bytes + take);
            }
            total += take;
        }
        flushGathered();
        return error ? 0 : total;
    }

    // The next layer's one write at a time: an operation with output waits on the gate (a timer
    // that never expires) while another sends, and is woken when that send ends.
    bool writing_ = false;
    void openGate()
    {
        writing_ = false;
        gate_.cancel();
    }

    // Reads up to batchBytes of ciphertext from the next layer.
    template <typename Self>
    void readInput(Self& self)
    {
        next_.async_read_some(inputSpace(), std::move(self));
    }

    // Takes in what a read of the next layer brought; false, with `failure` set, when it failed.
    bool takeInput(boost::system::error_code error, std::size_t read, boost::system::error_code& failure)
    {
        if (error) {
            engine_->mapEndOfStream(error);
            failure = error;
            return false;
        }
        engine_->commitInput(read);
        return true;
    }

    // Sends all pending output: the caller holds the gate.
    template <typename Self>
    void sendOutput(Self& self)
    {
        engine_->takeOutput(outgoing_);
        boost::asio::async_write(next_, boost::asio::buffer(outgoing_), std::move(self));
    }

    template <typename Self>
    static void deferCompletion(Self& self)
    {
        boost::asio::post(std::move(self));
    }

    // What every operation keeps: its stream, its failure, and whether it has waited on anything
    // yet (one that has not completes through its executor, never inline).
    struct OperationState : boost::asio::coroutine {
        explicit OperationState(TlsStream& s) : stream(s) {}
        TlsStream& stream;
        struct {
            boost::system::error_code failure;
            bool waited = false;
        } outcome;
    };

    // The handshake and the shutdown: a step of TLS, its output sent, more ciphertext read, until
    // the step is done or fails.
    template <typename Step>
    struct ExchangeOp : OperationState {
        ExchangeOp(TlsStream& s, Step st) : OperationState(s), step(st) {}
        Step step;
        TlsEngine::Step next = TlsEngine::Step::done;

        template <typename Self>
        void operator()(Self& self, boost::system::error_code error = {}, std::size_t read = 0)
        {
            auto& s = this->stream;
            auto& [failure, waited] = this->outcome;
            BOOST_ASIO_CORO_REENTER(*this)
            {
                for (;;) {
                    next = step(*s.engine_, failure);
                    if (s.engine_->hasOutput()) {
                        while (s.writing_) {
                            BOOST_ASIO_CORO_YIELD s.gate_.async_wait(std::move(self));
                        }
                        waited = true;
                        s.writing_ = true;
                        BOOST_ASIO_CORO_YIELD s.sendOutput(self);
                        s.openGate();
                        if (error && !failure)
                            failure = error;
                    }
                    if (failure || next == TlsEngine::Step::done)
                        break;
                    waited = true;
                    BOOST_ASIO_CORO_YIELD s.readInput(self);
                    if (!s.takeInput(error, read, failure))
                        break;
                }
                if (!waited) {
                    BOOST_ASIO_CORO_YIELD deferCompletion(self);
                }
                self.complete(failure);
            }
        }
    };

    template <typename MutableBuffers>
    struct ReadOp : OperationState {
        ReadOp(TlsStream& s, const MutableBuffers& b) : OperationState(s), buffers(b) {}
        MutableBuffers buffers;
        std::size_t total = 0;
        TlsEngine::Step step = TlsEngine::Step::done;

        template <typename Self>
        void operator()(Self& self, boost::system::error_code error = {}, std::size_t read = 0)
        {
            auto& s = this->stream;
            auto& [failure, waited] = this->outcome;
            BOOST_ASIO_CORO_REENTER(*this)
            {
                if (boost::asio::buffer_size(buffers) > 0) {
                    for (;;) {
                        total = s.decrypt(buffers, step, failure);
                        if (s.writing_ && !s.engine_->outputWithin(maxOutputFromReads, failure)) {
                            total = 0;
                            break;
                        }
                        // What reading produced goes out now, unless a write in flight takes it.
                        if (s.engine_->hasOutput() && !s.writing_) {
                            waited = true;
                            s.writing_ = true;
                            BOOST_ASIO_CORO_YIELD s.sendOutput(self);
                            s.openGate();
                            if (error && total == 0 && !failure)
                                failure = error;
                        }
                        if (total > 0 || failure || step == TlsEngine::Step::done)
                            break;
                        waited = true;
                        BOOST_ASIO_CORO_YIELD s.readInput(self);
                        if (!s.takeInput(error, read, failure))
                            break;
                    }
                }
                if (!waited) {
                    BOOST_ASIO_CORO_YIELD deferCompletion(self);
                }
                self.complete(failure, total);
            }
        }
    };

    template <typename ConstBuffers>
    struct WriteOp : OperationState {
        WriteOp(TlsStream& s, const ConstBuffers& b) : OperationState(s), buffers(b) {}
        ConstBuffers buffers;
        std::size_t consumed = 0;
        std::size_t sent = 0;

        template <typename Self>
        void operator()(Self& self, boost::system::error_code error = {}, std::size_t written = 0)
        {
            auto& s = this->stream;
            auto& [failure, waited] = this->outcome;
            BOOST_ASIO_CORO_REENTER(*this)
            {
                if (boost::asio::buffer_size(buffers) > 0) {
                    while (s.writing_) {
                        waited = true;
                        BOOST_ASIO_CORO_YIELD s.gate_.async_wait(std::move(self));
                        if (self.cancelled() != boost::asio::cancellation_type::none) {
                            failure = boost::asio::error::operation_aborted;
                            break;
                        }
                    }
                    if (!failure) {
                        s.writing_ = true;
                        consumed = s.encrypt(buffers, failure);
                        // Output a read left behind goes out too, in order, before this completes.
                        while (s.engine_->hasOutput()) {
                            waited = true;
                            BOOST_ASIO_CORO_YIELD s.sendOutput(self);
                            sent += written;
                            if (error) {
                                failure = error;
                                break;
                            }
                        }
                        s.openGate();
                    }
                }
                if (!waited) {
                    BOOST_ASIO_CORO_YIELD deferCompletion(self);
                }
                // A write that failed before a byte of it left counts nothing as written.
                self.complete(failure, failure && sent == 0 ? 0 : consumed);
            }
        }
    };

    next_layer_type next_;
    std::unique_ptr<TlsEngine> engine_;
    boost::asio::steady_timer gate_;
    std::vector<char> outgoing_;
    std::vector<char> gathered_;
};

namespace detail {

template <typename Next>
struct TeardownOp : boost::asio::coroutine {
    TeardownOp(TlsStream<Next>& s, boost::beast::role_type r) : stream(s), role(r) {}
    TlsStream<Next>& stream;
    boost::beast::role_type role;
    boost::system::error_code failure;

    template <typename Self>
    void operator()(Self& self, boost::system::error_code error = {})
    {
        BOOST_ASIO_CORO_REENTER(*this)
        {
            self.reset_cancellation_state(boost::asio::enable_total_cancellation());
            BOOST_ASIO_CORO_YIELD stream.async_shutdown(std::move(self));
            failure = error;
            using boost::beast::websocket::async_teardown;
            BOOST_ASIO_CORO_YIELD async_teardown(role, stream.next_layer(), std::move(self));
            if (!failure)
                failure = error;
            self.complete(failure);
        }
    }
};

} // namespace detail

template <typename Next, typename Handler>
void async_teardown(boost::beast::role_type role, TlsStream<Next>& stream, Handler&& handler)
{
    boost::asio::async_compose<Handler, void(boost::system::error_code)>(detail::TeardownOp<Next>(stream, role),
                                                                         handler, stream);
}

} // namespace dorvane::tls
