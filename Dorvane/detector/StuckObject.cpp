#include "Dorvane/detector/StuckObject.h"

#include <algorithm>

namespace dorvane::detector {

bool StuckObject::hasMissingOwner() const
{
    return std::any_of(owners.begin(), owners.end(),
                       [](const OwnerLink& owner) { return owner.presence == OwnerPresence::missing; });
}

} // namespace dorvane::detector
