#include "Dorvane/palette/PaletteObjectSearch.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/ExceptionText.h"

namespace dorvane::palette {

PaletteObjectSearch::Request PaletteObjectSearch::request(const client::ResourceKind& kind,
                                                          const std::optional<ClusterSession::NamespaceScope>& scope,
                                                          const std::optional<std::string>& labelSelector,
                                                          const std::optional<std::string>& fieldSelector)
{
    Request request;
    if (kind.namespaced && scope && scope->isNamed())
        request.path = client::ApiPath::checked(kind.groupVersionPath(), {"namespaces", scope->name(), kind.resource});
    else
        request.path = client::ApiPath::checked(kind.groupVersionPath(), {kind.resource});
    request.query = {{"includeObject", "Metadata"}, {"limit", std::to_string(rowLimit)}};
    if (labelSelector)
        request.query["labelSelector"] = *labelSelector;
    if (fieldSelector)
        request.query["fieldSelector"] = *fieldSelector;
    return request;
}

PaletteSearchResult<ObjectHit> PaletteObjectSearch::loaded(const client::KubeTable& table)
{
    std::vector<ObjectHit> hits;
    std::size_t rows = 0;
    if (table.rows) {
        rows = table.rows->size();
        for (const auto& row : *table.rows) {
            if (!row.object || !row.object->metadata || !row.object->metadata->name)
                continue;
            const auto& metadata = *row.object->metadata;
            // The id the window lists the object under: its UID, else "<namespace>/<name>".
            std::string id = metadata.uid && !metadata.uid->empty() ? *metadata.uid
                                          : metadata.namespaceName.value_or("") + "/" + *metadata.name;
            hits.push_back({std::move(id), *metadata.name, metadata.namespaceName});
        }
    }
    const bool continued = table.metadata && table.metadata->continueToken && !table.metadata->continueToken->empty();
    return PaletteSearchResult<ObjectHit>::loaded(std::move(hits), continued || rows >= rowLimit);
}

PaletteSearchResult<ObjectHit> PaletteObjectSearch::failure(const client::ResourceKind& kind,
                                                            const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const client::DynamicClientError& refused) {
        if (refused.kind() == client::DynamicClientError::Kind::httpStatus && refused.code() == 403)
            return PaletteSearchResult<ObjectHit>::denied("Access denied. These credentials cannot list " +
                                                          kind.resource + ".");
    } catch (...) {
    }
    return PaletteSearchResult<ObjectHit>::failed("Could not search objects: " + client::exceptionText(error));
}

} // namespace dorvane::palette
