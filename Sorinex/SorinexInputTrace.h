// The package's input trace, switched on by OSTREVO_DEBUG_INPUT=1. It names modifiers and
// special keys only: the characters a user types never reach the log.
#pragma once

#include <string_view>

namespace sorinex {

// Exactly "1" turns it on; read by whoever asks, at the moment it asks.
bool inputTracingRequested();

// Writes "[<source>] <message>" to the log.
void traceInput(std::string_view source, std::string_view message);

} // namespace sorinex
