#include "Dorvane/client/GzipStreamDecoder.h"

#include "Dorvane/client/HttpClientError.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace dorvane::client {

struct GzipStreamDecoder::State {
    z_stream stream{};
    bool inMember = false; // bytes of a member were fed and its end has not been seen
    std::string heldInput; // fed but not inflated yet, since the last call reached its cap
    std::size_t heldFrom = 0; // how much of `heldInput` is inflated already
    bool capped = false;   // the last call stopped at its cap; zlib may hold output too
    // Where zlib writes before the bytes join the output: what a call gives is copied once, and no
    // room is cleared for bytes that never come.
    std::unique_ptr<char[]> window = std::make_unique_for_overwrite<char[]>(windowBytes);
    static constexpr std::size_t windowBytes = 64 * 1024;
};

namespace {
[[noreturn]] void corrupt()
{
    throw HttpClientError(HttpClientError::Kind::protocol, "The response body is not valid gzip data.");
}
} // namespace

GzipStreamDecoder::GzipStreamDecoder() : state_(std::make_unique<State>())
{
    if (inflateInit2(&state_->stream, 16 + MAX_WBITS) != Z_OK)
        corrupt();
}

GzipStreamDecoder::~GzipStreamDecoder() { inflateEnd(&state_->stream); }

bool GzipStreamDecoder::hasPending() const { return state_->capped || state_->heldFrom < state_->heldInput.size(); }

std::string GzipStreamDecoder::feed(std::string_view input, std::size_t maxOutput)
{
    auto& state = *state_;
    auto& s = state.stream;
    if (!input.empty())
        state.inMember = true;
    // Held input is inflated from where the last call stopped: each byte is copied once at most,
    // however many capped calls a well-compressed piece takes.
    const bool fromHeld = state.heldFrom < state.heldInput.size();
    if (fromHeld) {
        if (!input.empty()) {
            state.heldInput.erase(0, state.heldFrom);
            state.heldFrom = 0;
            state.heldInput.append(input);
        }
        input = std::string_view(state.heldInput).substr(state.heldFrom);
    }
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    s.avail_in = static_cast<uInt>(input.size());
    // One byte past the cap tells the caller that the cap was passed.
    const std::size_t limit = maxOutput == SIZE_MAX ? SIZE_MAX : maxOutput + 1;
    std::string output;
    state.capped = false;
    for (;;) {
        if (output.size() >= limit) {
            state.capped = true;
            break;
        }
        const std::size_t room = std::min(State::windowBytes, limit - output.size());
        s.next_out = reinterpret_cast<Bytef*>(state.window.get());
        s.avail_out = static_cast<uInt>(room);
        const int status = inflate(&s, Z_NO_FLUSH);
        const std::size_t produced = room - s.avail_out;
        // A full first window means more may follow: room for it at once, not a string regrown.
        if (output.empty() && produced == room && limit > room)
            output.reserve(std::min(limit, 2 * State::windowBytes));
        output.append(state.window.get(), produced);
        if (status == Z_STREAM_END) {
            state.inMember = false;
            if (s.avail_in == 0)
                break;
            inflateReset(&s); // a following member continues the body
            state.inMember = true;
            continue;
        }
        if (status == Z_BUF_ERROR)
            break; // wants more input
        if (status != Z_OK)
            corrupt();
        if (s.avail_in == 0 && s.avail_out > 0)
            break; // all input taken and all output given
    }
    // What zlib did not take yet is kept for the next call: the caller's buffer is reused.
    if (fromHeld) {
        state.heldFrom = state.heldInput.size() - s.avail_in;
    } else {
        state.heldInput.assign(reinterpret_cast<const char*>(s.next_in), s.avail_in);
        state.heldFrom = 0;
    }
    return output;
}

void GzipStreamDecoder::finish() const
{
    if (state_->inMember)
        throw HttpClientError(HttpClientError::Kind::protocol, "The gzip response body ended early.");
}

} // namespace dorvane::client
