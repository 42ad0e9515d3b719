/*
 * Builds the probe's errors. A connection failure uses the caller's message as its whole text,
 * while the other kinds have a fixed sentence and an empty message.
 */
#include "Dorvane/streaming/TLSWireProbeError.h"

namespace dorvane::streaming::TLSWireProbe {

ProbeError::ProbeError(Kind kind, std::string message, const std::string& description)
    : std::runtime_error(description), kind_(kind), message_(std::move(message))
{
}

ProbeError ProbeError::connectionFailed(std::string message)
{
    // A copy, because the constructor takes the description by reference and would otherwise read
    // the string just moved from.
    const std::string description = message;
    return ProbeError(Kind::connectionFailed, std::move(message), description);
}

ProbeError ProbeError::timeout()
{
    return ProbeError(Kind::timeout, {}, "The endpoint didn't complete a TLS handshake within 6 seconds.");
}

ProbeError ProbeError::noCertificates()
{
    return ProbeError(Kind::noCertificates, {},
                      "The handshake completed but presented no certificates \u2014 probably not a TLS port.");
}

} // namespace dorvane::streaming::TLSWireProbe
