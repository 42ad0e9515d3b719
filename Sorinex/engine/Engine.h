// Process-wide start of the terminal engine ("library init").
#pragma once

namespace sorinex::engine {

// Returns 0 on success, non-zero when the engine cannot run in this process.
int initialize(int argc, char** argv);

} // namespace sorinex::engine
