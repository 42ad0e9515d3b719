/*
 * Sorts the server's payloads for one forwarded port by their first byte: data goes back to the
 * caller, error text is collected until it is asked for. Per-channel flags let only the first
 * payload count as a port prefix.
 */
#include "Dorvane/streaming/PortForwardChannels.h"

#include "Dorvane/client/Utf8.h"

#include <stdexcept>

namespace dorvane::streaming {

bool PortForwardChannels::isPortPrefix(std::string_view content) const
{
    if (content.size() != 2 || remotePort_ < 0 || remotePort_ > 65535)
        return false;
    // Least significant byte first: port 8080 is 0x1F90 and arrives as 0x90, 0x1F.
    const auto port = unsigned(static_cast<unsigned char>(content[0])) |
                      unsigned(static_cast<unsigned char>(content[1])) << 8;
    return port == remotePort_;
}

// The result is a view into `payload`, so it is valid only as long as the caller keeps that
// storage.
std::string_view PortForwardChannels::receive(std::string_view payload)
{
    if (payload.empty())
        return {};
    const auto channel = static_cast<unsigned char>(payload.front());
    const auto content = payload.substr(1);
    if (channel == dataChannel) {
        // Only the first payload of a channel can be its port prefix.
        const bool first = !dataSeen_;
        dataSeen_ = true;
        if (first && isPortPrefix(content))
            return {};
        return content;
    }
    if (channel == errorChannel) {
        const bool first = !errorSeen_;
        errorSeen_ = true;
        if (first && isPortPrefix(content))
            return {};
        // Checked before appending, so the text already held stays within the limit and readable
        // after the throw.
        if (errorBytes_.size() + content.size() > errorTextLimitBytes)
            throw std::length_error("The server sent more than " + std::to_string(errorTextLimitBytes) +
                                    " bytes of error text for port " + std::to_string(remotePort_) +
                                    "; the connection was closed.");
        errorBytes_.append(content); // decoded as a whole, so a character split across payloads survives
    }
    // Payloads of other channels are dropped here as well.
    return {};
}

std::optional<std::string> PortForwardChannels::errorText() const
{
    if (errorBytes_.empty())
        return std::nullopt;
    return client::decodeUtf8Lossy(errorBytes_);
}

} // namespace dorvane::streaming
