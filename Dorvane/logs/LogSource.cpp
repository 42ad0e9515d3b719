#include "Dorvane/logs/LogSource.h"

namespace dorvane::logs {

const void* LogSource::connectionIdentity() const
{
    // Copies of one client share its state, and config() lives in it: the address names the object.
    return connection ? static_cast<const void*>(&connection->config()) : nullptr;
}

std::string LogSource::namespaceName() const
{
    const auto slash = pod.find('/');
    return slash == std::string::npos ? pod : pod.substr(0, slash);
}

std::string LogSource::podName() const
{
    const auto slash = pod.rfind('/');
    return slash == std::string::npos ? pod : pod.substr(slash + 1);
}

bool LogSource::operator==(const LogSource& other) const
{
    return context == other.context && connectionIdentity() == other.connectionIdentity() && pod == other.pod &&
           containers == other.containers && previous == other.previous && timestamps == other.timestamps &&
           sinceSeconds == other.sinceSeconds;
}

} // namespace dorvane::logs
