// Inflates a gzip content-coded body as its chunks arrive (zlib checks each member's CRC and size).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace dorvane::client {

class GzipStreamDecoder {
public:
    GzipStreamDecoder();
    ~GzipStreamDecoder();
    GzipStreamDecoder(const GzipStreamDecoder&) = delete;
    GzipStreamDecoder& operator=(const GzipStreamDecoder&) = delete;

    // The bytes `input` inflates to, after what earlier calls left pending. Stops once more than
    // `maxOutput` bytes came out (at most `maxOutput` + 1), so a tiny compressed chunk cannot
    // balloon past the caller's cap; what is left waits for the next call. Throws HttpClientError
    // on bad data.
    std::string feed(std::string_view input, std::size_t maxOutput);
    // Whether the last feed stopped at its cap, so that feeding no input may still give bytes.
    bool hasPending() const;
    // Throws HttpClientError when the body ended inside a member.
    void finish() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace dorvane::client
