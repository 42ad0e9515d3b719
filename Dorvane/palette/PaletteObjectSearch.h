// The palette's server-side object search, apart from its task: the one Table list of metadata a
// search key stands for, the hits an answer gives, and the state a failure leaves.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/KubeTable.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/palette/CommandPaletteResult.h"
#include "Dorvane/palette/PaletteSearchResult.h"
#include "Dorvane/session/ClusterSession.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace dorvane::palette {

struct PaletteObjectSearch {
    /// Typing within this pause after the search key changed sends nothing.
    static constexpr std::chrono::milliseconds pause{200};
    /// Rows of one list; a list this long, or one the server continues, searched only part of the kind.
    static constexpr std::size_t rowLimit = 500;
    static constexpr const char* notConnectedMessage = "Not connected. Open a cluster to search its objects.";

    struct Request {
        std::string path;
        client::Query query;
        bool operator==(const Request&) const = default;
    };

    /// The kind's collection in the scope's namespace (none for all namespaces or a cluster-scoped
    /// kind), metadata only, with the window's selectors. A namespace that is not one path segment
    /// fails as the client's bad-URL error.
    static Request request(const client::ResourceKind& kind, const std::optional<ClusterSession::NamespaceScope>& scope,
                           const std::optional<std::string>& labelSelector,
                           const std::optional<std::string>& fieldSelector);
    /// The rows' objects in the server's order (rows without a name are skipped); partial when the
    /// server continues the list or it holds `rowLimit` rows.
    static PaletteSearchResult<ObjectHit> loaded(const client::KubeTable& table);
    /// Denied for a 403 answer, failed for any other error.
    static PaletteSearchResult<ObjectHit> failure(const client::ResourceKind& kind, const std::exception_ptr& error);
};

} // namespace dorvane::palette
