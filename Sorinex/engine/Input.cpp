#include "Sorinex/engine/Input.h"

namespace sorinex::engine {

std::uint32_t translateKeyModifiers(std::uint32_t mods)
{
    return mods & (modShift | modAlt | modCapsLock);
}

} // namespace sorinex::engine
