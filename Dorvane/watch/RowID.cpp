/*
 * Derives an object's id from its metadata alone.
 */
#include "Dorvane/watch/RowID.h"

namespace dorvane::watch {

std::string rowID(const kube::ObjectMeta& meta)
{
    if (meta.uid && !meta.uid->empty())
        return *meta.uid;
    // Without a namespace the slash stays, as in "/node-1".
    return meta.namespaceName.value_or("") + "/" + meta.name.value_or("");
}

} // namespace dorvane::watch
