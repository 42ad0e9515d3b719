// Why a Service port could not be turned into a pod port.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane::streaming::ServiceBackendResolver {

// Carries the values behind the text, so a caller can branch on kind() without parsing what(). The
// constructor is private, so new errors come from the factories, which keep text and fields in
// step.
class ResolveError : public std::runtime_error {
public:
    enum class Kind { noEndpointSlices, portNotServed, noReadyBackends };

    static ResolveError noEndpointSlices(std::string service);
    static ResolveError portNotServed(std::string service, std::string port);
    static ResolveError noReadyBackends(std::string service);

    Kind kind() const { return kind_; }
    const std::string& service() const { return service_; }
    // Empty for the other kinds.
    const std::string& port() const { return port_; } // portNotServed
    std::string description() const { return what(); }

    // The text is left out of the comparison because the factories derive it from these three
    // fields.
    bool operator==(const ResolveError& other) const
    {
        return kind_ == other.kind_ && service_ == other.service_ && port_ == other.port_;
    }

private:
    ResolveError(Kind kind, std::string service, std::string port, const std::string& description);

    Kind kind_;
    std::string service_;
    std::string port_;
};

} // namespace dorvane::streaming::ServiceBackendResolver
