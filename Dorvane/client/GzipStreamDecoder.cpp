#include "Dorvane/client/GzipStreamDecoder.h"

#include "Dorvane/client/HttpClientError.h"

#include <zlib.h>

namespace dorvane::client {

struct GzipStreamDecoder::State {
    z_stream stream{};
    bool inMember = false; // bytes of a member were fed and its end has not been seen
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

std::string GzipStreamDecoder::feed(std::string_view input, std::size_t maxOutput)
{
    std::string output;
    auto& s = state_->stream;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    s.avail_in = static_cast<uInt>(input.size());
    char buffer[64 * 1024];
    if (!input.empty())
        state_->inMember = true;
    do {
        s.next_out = reinterpret_cast<Bytef*>(buffer);
        s.avail_out = sizeof buffer;
        const int status = inflate(&s, Z_NO_FLUSH);
        output.append(buffer, sizeof buffer - s.avail_out);
        if (status == Z_STREAM_END) {
            state_->inMember = false;
            if (s.avail_in == 0)
                break;
            inflateReset(&s); // a following member continues the body
            state_->inMember = true;
            continue;
        }
        if (status == Z_BUF_ERROR)
            break; // wants more input
        if (status != Z_OK)
            corrupt();
    } while ((s.avail_in > 0 || s.avail_out == 0) && output.size() <= maxOutput);
    return output;
}

void GzipStreamDecoder::finish() const
{
    if (state_->inMember)
        throw HttpClientError(HttpClientError::Kind::protocol, "The gzip response body ended early.");
}

} // namespace dorvane::client
