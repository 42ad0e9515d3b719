// One SPDY/3.1 frame as the framer reads or writes it: a data frame or one of the control frames.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kubetest::spdy {

// Header names are lower case; a name with several values holds them joined by NUL bytes.
using Headers = std::map<std::string, std::string>;

enum class FrameKind : std::uint16_t {
    data = 0,
    synStream = 1,
    synReply = 2,
    rstStream = 3,
    settings = 4,
    ping = 6,
    goAway = 7,
    headers = 8,
    windowUpdate = 9,
};

// RST_STREAM status codes.
enum class StreamStatus : std::uint32_t {
    protocolError = 1,
    invalidStream = 2,
    refusedStream = 3,
    cancel = 5,
    internalError = 6,
    flowControlError = 7,
    streamInUse = 8,
    streamAlreadyClosed = 9,
    frameTooLarge = 11,
};

// GOAWAY status codes.
enum class SessionStatus : std::uint32_t { ok = 0, protocolError = 1, internalError = 2 };

inline constexpr std::uint8_t flagFin = 0x01;
inline constexpr std::uint8_t flagUnidirectional = 0x02;
inline constexpr std::uint32_t settingInitialWindowSize = 7;
inline constexpr std::uint32_t defaultWindow = 64 * 1024;

struct Frame {
    FrameKind kind = FrameKind::data;
    std::uint8_t flags = 0;
    std::uint32_t streamId = 0;           // data, SYN_STREAM, SYN_REPLY, RST_STREAM, HEADERS, WINDOW_UPDATE; GOAWAY: last good stream
    std::string data;                     // data frames
    Headers headers;                      // SYN_STREAM, SYN_REPLY, HEADERS
    std::uint32_t status = 0;             // RST_STREAM, GOAWAY
    std::uint32_t value = 0;              // PING: its id; WINDOW_UPDATE: the delta
    std::map<std::uint32_t, std::uint32_t> settings;   // SETTINGS: id -> value

    bool fin() const { return (flags & flagFin) != 0; }
};

}  // namespace kubetest::spdy
