// What the custom resource definition watch needs of the cluster session that runs it.
#pragma once

#include "Dorvane/client/ResourceKind.h"

#include <vector>

namespace dorvane::watch {

class CatalogSession {
public:
    virtual ~CatalogSession() = default;

    // Sets the session's catalogue (observers notified only when it differs) and rebuilds the
    // sidebar navigator from it.
    virtual void applyCatalog(std::vector<client::ResourceKind> kinds) = 0;
    // Whether a delayed catalogue refresh is pending.
    virtual bool hasCatalogRefreshTask() const = 0;
    // Starts the session's catalogue refresh (discovery again after 2 s) as a main-thread task that
    // holds the session weakly, and keeps its handle as the pending refresh.
    virtual void startCatalogRefresh() = 0;
};

} // namespace dorvane::watch
