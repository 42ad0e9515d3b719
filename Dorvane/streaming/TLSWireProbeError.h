// Why a certificate capture found no chain.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane::streaming::TLSWireProbe {

// Tells a failed connection, an expired deadline and a missing chain apart by kind(), so callers
// need not compare texts. The private constructor leaves the factories as the way to make a new
// one.
class ProbeError : public std::runtime_error {
public:
    enum class Kind { connectionFailed, timeout, noCertificates };

    static ProbeError connectionFailed(std::string message);
    static ProbeError timeout();
    static ProbeError noCertificates();

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; } // connectionFailed
    std::string description() const { return what(); }

    // Comparing the text as well would add nothing, since kind and message determine it.
    bool operator==(const ProbeError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

private:
    ProbeError(Kind kind, std::string message, const std::string& description);

    Kind kind_;
    std::string message_;
};

} // namespace dorvane::streaming::TLSWireProbe
