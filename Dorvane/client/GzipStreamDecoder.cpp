#include "Dorvane/client/GzipStreamDecoder.h"

#include "Dorvane/client/HttpClientError.h"

#include <zlib.h>

#include <algorithm>

namespace dorvane::client {

struct GzipStreamDecoder::State {
    z_stream stream{};
    bool inMember = false; // bytes of a member were fed and its end has not been seen
    std::string heldInput; // fed but not inflated yet, since the last call reached its cap
    bool capped = false;   // the last call stopped at its cap; zlib may hold output too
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

bool GzipStreamDecoder::hasPending() const { return state_->capped || !state_->heldInput.empty(); }

std::string GzipStreamDecoder::feed(std::string_view input, std::size_t maxOutput)
{
    auto& state = *state_;
    auto& s = state.stream;
    if (!input.empty())
        state.inMember = true;
    if (!state.heldInput.empty()) {
        state.heldInput.append(input);
        input = state.heldInput;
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
        const std::size_t room = std::min<std::size_t>(64 * 1024, limit - output.size());
        const std::size_t before = output.size();
        output.resize(before + room);
        s.next_out = reinterpret_cast<Bytef*>(output.data() + before);
        s.avail_out = static_cast<uInt>(room);
        const int status = inflate(&s, Z_NO_FLUSH);
        output.resize(before + room - s.avail_out);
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
    std::string rest(reinterpret_cast<const char*>(s.next_in), s.avail_in);
    state.heldInput = std::move(rest);
    return output;
}

void GzipStreamDecoder::finish() const
{
    if (state_->inMember)
        throw HttpClientError(HttpClientError::Kind::protocol, "The gzip response body ended early.");
}

} // namespace dorvane::client
