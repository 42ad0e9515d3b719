#include "Dorvane/workspaces/Workspace.h"

#include "Dorvane/workspaces/WorkspaceHashing.h"

#include <boost/uuid/uuid_hash.hpp>

namespace dorvane::workspaces {

std::size_t Workspace::hash() const
{
    std::size_t seed = boost::uuids::hash_value(id);
    combineText(seed, name);
    combineOptionalText(seed, context);
    client::hashCombine(seed, panes.size());
    for (const auto& pane : panes)
        client::hashCombine(seed, pane.hash());
    client::hashCombine(seed, presentation ? 1 : 0);
    return seed;
}

} // namespace dorvane::workspaces
