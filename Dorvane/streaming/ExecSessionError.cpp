/*
 * Builds the two kinds of exec error, each factory composing the text that what() returns and
 * passing it to the private constructor.
 */
#include "Dorvane/streaming/ExecSessionError.h"

namespace dorvane::streaming {

ExecError::ExecError(Kind kind, std::optional<std::string> negotiated, const std::string& description)
    : std::runtime_error(description), kind_(kind), negotiated_(std::move(negotiated))
{
}

ExecError ExecError::unsupportedSubprotocol(std::optional<std::string> negotiated)
{
    const std::string description = "Server negotiated unsupported exec subprotocol " +
                                    negotiated.value_or("<none>") + " \u2014 expected v5/v4.channel.k8s.io";
    return ExecError(Kind::unsupportedSubprotocol, std::move(negotiated), description);
}

ExecError ExecError::statusTooLarge(std::size_t limit)
{
    // No subprotocol is recorded for this kind, so negotiated() is empty.
    return ExecError(Kind::statusTooLarge, std::nullopt,
                     "The server sent an exec status of more than " + std::to_string(limit) +
                         " bytes; the connection was closed.");
}

} // namespace dorvane::streaming
