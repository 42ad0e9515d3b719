#include "Dorvane/workspaces/WorkspacePane.h"

#include "Dorvane/workspaces/WorkspaceHashing.h"

#include <boost/uuid/uuid_hash.hpp>

namespace dorvane::workspaces {

std::size_t WorkspacePane::hash() const
{
    std::size_t seed = boost::uuids::hash_value(id);
    combineText(seed, kindID);
    for (const auto* text : {&namespaceName, &labelSelector, &fieldSelector, &title})
        combineOptionalText(seed, *text);
    return seed;
}

} // namespace dorvane::workspaces
