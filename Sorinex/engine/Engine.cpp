#include "Sorinex/engine/Engine.h"

#include <vterm.h>

namespace sorinex::engine {

int initialize(int, char**)
{
    // A libvterm older than the one we were built against would misread our structures.
    VTERM_CHECK_VERSION;
    return 0;
}

} // namespace sorinex::engine
