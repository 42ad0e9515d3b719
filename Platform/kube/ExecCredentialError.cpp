#include "Platform/kube/ExecCredentialError.h"

namespace dorvane::kube {

namespace {

std::string describe(ExecCredentialError::Kind kind, const std::string& command, const std::string& detail,
                     int exitStatus, std::size_t limit)
{
    using Kind = ExecCredentialError::Kind;
    const std::string plugin = "The credential plugin \"" + command + "\"";
    const std::string errorText = detail.empty() ? " (no error output)" : ": " + detail;
    switch (kind) {
    case Kind::notFound:
        return plugin + " was not found." + (detail.empty() ? "" : " " + detail);
    case Kind::interactiveRequired:
        return plugin + " needs an interactive terminal (interactiveMode Always), which Dorvane cannot give it.";
    case Kind::startFailed:
        return plugin + " could not be started: " + detail;
    case Kind::failed:
        return plugin + " failed with exit code " + std::to_string(exitStatus) + errorText;
    case Kind::signalled:
        return plugin + " was ended by signal " + std::to_string(exitStatus) + errorText;
    case Kind::timedOut:
        return plugin + " did not finish within " + std::to_string(limit) + " seconds.";
    case Kind::outputTooLarge:
        return plugin + " wrote more than " + std::to_string(limit) + " bytes of output.";
    case Kind::invalidOutput:
        return plugin + " gave an unusable answer: " + detail;
    }
    return plugin + " failed.";
}

} // namespace

ExecCredentialError::ExecCredentialError(Kind kind, std::string command, std::string detail, int exitStatus,
                                         std::size_t limit)
    : kind_(kind), command_(std::move(command)), exitStatus_(exitStatus),
      description_(describe(kind, command_, detail, exitStatus, limit))
{
}

} // namespace dorvane::kube
