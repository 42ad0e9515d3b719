/*
 * Builds the errors that resolve throws. Each factory writes its sentence first and then hands it
 * to the private constructor, which stores it as the what() text and keeps the kind, service and
 * port beside it as separate values.
 */
#include "Dorvane/streaming/ServiceBackendResolverError.h"

namespace dorvane::streaming::ServiceBackendResolver {

ResolveError::ResolveError(Kind kind, std::string service, std::string port, const std::string& description)
    : std::runtime_error(description), kind_(kind), service_(std::move(service)), port_(std::move(port))
{
}

ResolveError ResolveError::noEndpointSlices(std::string service)
{
    // Composed before the return statement, since service is moved away there and could no longer
    // be read.
    const std::string text = "Service " + service + " has no endpoints \u2014 nothing is selected by it yet.";
    return ResolveError(Kind::noEndpointSlices, std::move(service), {}, text);
}

ResolveError ResolveError::portNotServed(std::string service, std::string port)
{
    const std::string text = "No endpoint serves port " + port + " of service " + service + ".";
    return ResolveError(Kind::portNotServed, std::move(service), std::move(port), text);
}

ResolveError ResolveError::noReadyBackends(std::string service)
{
    const std::string text = "No ready pod is backing service " + service + " right now.";
    return ResolveError(Kind::noReadyBackends, std::move(service), {}, text);
}

} // namespace dorvane::streaming::ServiceBackendResolver
