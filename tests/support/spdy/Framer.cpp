#include "tests/support/spdy/Framer.h"

#include "tests/support/spdy/ProtocolError.h"

namespace kubetest::spdy {
namespace {

constexpr std::uint16_t version = 3;
constexpr std::size_t frameHeaderBytes = 8;
constexpr std::uint32_t streamIdMask = 0x7fffffff;
// Data frames carry up to 16 MiB by their length field; a control frame this large is no real peer's.
constexpr std::size_t maxControlPayload = 1024 * 1024;

std::uint32_t word(std::string_view bytes, std::size_t at) {
    return (std::uint32_t(static_cast<unsigned char>(bytes[at])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8) | static_cast<unsigned char>(bytes[at + 3]);
}

void appendWord(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void appendHead(std::string& out, std::uint32_t first, std::uint8_t flags, std::size_t length) {
    appendWord(out, first);
    appendWord(out, (std::uint32_t(flags) << 24) | static_cast<std::uint32_t>(length));
}

void requireLength(FrameKind kind, std::string_view payload, std::size_t least) {
    if (payload.size() < least)
        throw ProtocolError("a control frame of type " + std::to_string(static_cast<int>(kind)) + " is too short");
}

}  // namespace

void Framer::feed(std::string_view bytes) {
    // Drop what was read already before the buffer grows, so a long session keeps a small buffer.
    if (consumed_ > 0 && consumed_ >= input_.size() / 2) {
        input_.erase(0, consumed_);
        consumed_ = 0;
    }
    input_.append(bytes);
}

std::optional<Frame> Framer::next() {
    for (;;) {
        std::string_view pending = std::string_view(input_).substr(consumed_);
        if (pending.size() < frameHeaderBytes) return std::nullopt;
        std::uint32_t first = word(pending, 0);
        std::uint32_t second = word(pending, 4);
        std::size_t length = second & 0xffffff;
        auto flags = static_cast<std::uint8_t>(second >> 24);
        bool isControl = (first & 0x80000000u) != 0;
        if (isControl && length > maxControlPayload) throw ProtocolError("a control frame is larger than 1 MiB");
        if (pending.size() < frameHeaderBytes + length) return std::nullopt;
        std::string_view payload = pending.substr(frameHeaderBytes, length);
        consumed_ += frameHeaderBytes + length;

        if (!isControl) {
            Frame frame;
            frame.kind = FrameKind::data;
            frame.flags = flags;
            frame.streamId = first & streamIdMask;
            if (frame.streamId == 0) throw ProtocolError("a data frame names stream 0");
            frame.data.assign(payload);
            return frame;
        }
        auto frameVersion = static_cast<std::uint16_t>((first >> 16) & 0x7fff);
        if (frameVersion != version) throw ProtocolError("a frame of SPDY version " + std::to_string(frameVersion));
        auto type = static_cast<std::uint16_t>(first & 0xffff);
        switch (static_cast<FrameKind>(type)) {
        case FrameKind::synStream:
        case FrameKind::synReply:
        case FrameKind::rstStream:
        case FrameKind::settings:
        case FrameKind::ping:
        case FrameKind::goAway:
        case FrameKind::headers:
        case FrameKind::windowUpdate: return controlFrame(static_cast<FrameKind>(type), flags, payload);
        default: continue;  // NOOP, CREDENTIAL and unknown types: ignored
        }
    }
}

Frame Framer::controlFrame(FrameKind kind, std::uint8_t flags, std::string_view payload) {
    Frame frame;
    frame.kind = kind;
    frame.flags = flags;
    switch (kind) {
    case FrameKind::synStream:
        requireLength(kind, payload, 10);
        frame.streamId = word(payload, 0) & streamIdMask;
        frame.headers = compression_.decompress(payload.substr(10));
        break;
    case FrameKind::synReply:
    case FrameKind::headers:
        requireLength(kind, payload, 4);
        frame.streamId = word(payload, 0) & streamIdMask;
        frame.headers = compression_.decompress(payload.substr(4));
        break;
    case FrameKind::rstStream:
    case FrameKind::goAway:
        requireLength(kind, payload, 8);
        frame.streamId = word(payload, 0) & streamIdMask;
        frame.status = word(payload, 4);
        break;
    case FrameKind::windowUpdate:
        requireLength(kind, payload, 8);
        frame.streamId = word(payload, 0) & streamIdMask;
        frame.value = word(payload, 4) & streamIdMask;
        break;
    case FrameKind::ping:
        requireLength(kind, payload, 4);
        frame.value = word(payload, 0);
        break;
    case FrameKind::settings: {
        requireLength(kind, payload, 4);
        std::uint32_t count = word(payload, 0);
        if ((payload.size() - 4) / 8 < count) throw ProtocolError("a SETTINGS frame is shorter than its entries");
        for (std::uint32_t i = 0; i < count; ++i)
            frame.settings[word(payload, 4 + 8 * i) & 0xffffff] = word(payload, 8 + 8 * i);
        break;
    }
    case FrameKind::data: break;
    }
    if (kind == FrameKind::synStream && frame.streamId == 0) throw ProtocolError("SYN_STREAM names stream 0");
    return frame;
}

std::string Framer::control(FrameKind kind, std::uint8_t flags, std::string_view payload) {
    std::string out;
    out.reserve(frameHeaderBytes + payload.size());
    appendHead(out, 0x80000000u | (std::uint32_t(version) << 16) | static_cast<std::uint16_t>(kind), flags, payload.size());
    out.append(payload);
    return out;
}

std::string Framer::data(std::uint32_t streamId, std::string_view bytes, bool fin) {
    std::string out;
    out.reserve(frameHeaderBytes + bytes.size());
    appendHead(out, streamId & streamIdMask, fin ? flagFin : 0, bytes.size());
    out.append(bytes);
    return out;
}

std::string Framer::synStream(std::uint32_t streamId, const Headers& headers, std::uint8_t flags) {
    std::string payload;
    appendWord(payload, streamId & streamIdMask);
    appendWord(payload, 0);          // associated stream
    payload.append(2, '\0');         // priority and slot
    payload += compression_.compress(headers);
    return control(FrameKind::synStream, flags, payload);
}

std::string Framer::synReply(std::uint32_t streamId, const Headers& headers, bool fin) {
    std::string payload;
    appendWord(payload, streamId & streamIdMask);
    payload += compression_.compress(headers);
    return control(FrameKind::synReply, fin ? flagFin : 0, payload);
}

std::string Framer::rstStream(std::uint32_t streamId, StreamStatus status) {
    std::string payload;
    appendWord(payload, streamId & streamIdMask);
    appendWord(payload, static_cast<std::uint32_t>(status));
    return control(FrameKind::rstStream, 0, payload);
}

std::string Framer::settings(const std::map<std::uint32_t, std::uint32_t>& values) {
    std::string payload;
    appendWord(payload, static_cast<std::uint32_t>(values.size()));
    for (const auto& [id, value] : values) {
        appendWord(payload, id & 0xffffff);
        appendWord(payload, value);
    }
    return control(FrameKind::settings, 0, payload);
}

std::string Framer::ping(std::uint32_t id) {
    std::string payload;
    appendWord(payload, id);
    return control(FrameKind::ping, 0, payload);
}

std::string Framer::goAway(std::uint32_t lastGoodStreamId, SessionStatus status) {
    std::string payload;
    appendWord(payload, lastGoodStreamId & streamIdMask);
    appendWord(payload, static_cast<std::uint32_t>(status));
    return control(FrameKind::goAway, 0, payload);
}

std::string Framer::windowUpdate(std::uint32_t streamId, std::uint32_t delta) {
    std::string payload;
    appendWord(payload, streamId & streamIdMask);
    appendWord(payload, delta & streamIdMask);
    return control(FrameKind::windowUpdate, 0, payload);
}

}  // namespace kubetest::spdy
