#include "Dorvane/events/FirehoseSnapshot.h"

#include "Dorvane/client/JSONDecoding.h"

#include <exception>

namespace dorvane::events {

using namespace client::json;

FirehoseSnapshot FirehoseSnapshot::fromJSON(const boost::json::value& value)
{
    const CodingPath root;
    const auto& object = asObject(value, root);
    FirehoseSnapshot page;
    if (const auto* meta = optional(object, "metadata")) {
        const CodingPath here(root, "metadata");
        const auto& o = asObject(*meta, here);
        page.metadata = ListMeta{optionalString(o, "resourceVersion", here), optionalString(o, "continue", here)};
    }
    if (const auto* items = optional(object, "items")) {
        const CodingPath here(root, "items");
        const auto& array = asArray(*items, here);
        std::vector<FirehoseEventPtr> events;
        events.reserve(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            try {
                events.push_back(std::make_shared<const FirehoseEvent>(FirehoseEvent::fromJSON(array[i], CodingPath(here, i))));
            } catch (const std::exception& error) {
                if (page.skippedItems++ == 0)
                    page.firstSkipError = error.what();
            }
        }
        page.items = std::move(events);
    }
    return page;
}

} // namespace dorvane::events
