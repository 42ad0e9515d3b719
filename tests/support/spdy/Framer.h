// Reads and writes SPDY/3.1 frames for one session: bytes from the peer go in as they arrive and come
// out as whole frames; frames to the peer come out as bytes. The header compression state of both
// directions lives here, so frames must be written in the order they are sent.
#pragma once

#include "tests/support/spdy/HeaderCompression.h"
#include "tests/support/spdy/SpdyFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kubetest::spdy {

class Framer {
public:
    // Adds bytes read from the peer.
    void feed(std::string_view bytes);
    // The next whole frame fed, none until one is complete. Throws ProtocolError for a frame of another
    // SPDY version, a malformed control frame or a damaged header block; frames of unknown types are
    // skipped, as the protocol asks.
    std::optional<Frame> next();

    std::string data(std::uint32_t streamId, std::string_view bytes, bool fin);
    std::string synStream(std::uint32_t streamId, const Headers& headers, std::uint8_t flags);
    std::string synReply(std::uint32_t streamId, const Headers& headers, bool fin);
    std::string rstStream(std::uint32_t streamId, StreamStatus status);
    std::string settings(const std::map<std::uint32_t, std::uint32_t>& values);
    std::string ping(std::uint32_t id);
    std::string goAway(std::uint32_t lastGoodStreamId, SessionStatus status);
    std::string windowUpdate(std::uint32_t streamId, std::uint32_t delta);

private:
    Frame controlFrame(FrameKind kind, std::uint8_t flags, std::string_view payload);
    static std::string control(FrameKind kind, std::uint8_t flags, std::string_view payload);

    std::string input_;
    std::size_t consumed_ = 0;
    HeaderCompression compression_;
};

}  // namespace kubetest::spdy
