#include "Sorinex/SorinexInputTrace.h"

#include "Platform/log/Log.h"

#include <cstdlib>
#include <string>

namespace sorinex {

bool inputTracingRequested()
{
    const char* value = std::getenv("OSTREVO_DEBUG_INPUT");
    return value && std::string_view(value) == "1";
}

void traceInput(std::string_view source, std::string_view message)
{
    static const dorvane::log::Logger logger("dev.qelvo.Sorinex", "input");
    std::string line;
    line.reserve(source.size() + message.size() + 3);
    line.append(1, '[').append(source).append("] ").append(message);
    logger.info(line);
}

} // namespace sorinex
