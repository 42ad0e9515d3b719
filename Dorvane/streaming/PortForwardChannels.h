// The channels of one forwarded port on its WebSocket: data on channel 0 both ways, error text from
// the server on channel 1. The server may open each channel with the port number as two bytes, least
// significant first; that prefix is not data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane::streaming {

class PortForwardChannels {
public:
    static constexpr unsigned char dataChannel = 0;
    static constexpr unsigned char errorChannel = 1;
    // The error text of a port is a line or two; a server sending more is cut off rather than held.
    static constexpr std::size_t errorTextLimitBytes = 65536;

    explicit PortForwardChannels(std::int64_t remotePort) : remotePort_(remotePort) {}

    // One binary payload from the server: the bytes it carries for the local connection (often none).
    // Error text is kept until errorText() is asked for; std::length_error when it would pass
    // `errorTextLimitBytes` (what came before stays).
    std::string_view receive(std::string_view payload);
    // Everything received on the error channel, invalid UTF-8 replaced; none when nothing came.
    std::optional<std::string> errorText() const;

private:
    bool isPortPrefix(std::string_view content) const;

    std::int64_t remotePort_;
    bool dataSeen_ = false;
    bool errorSeen_ = false;
    std::string errorBytes_;
};

} // namespace dorvane::streaming
