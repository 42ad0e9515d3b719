/*
 * Checks the id that rowID gives an object's metadata: a UID that is not empty is used as it is,
 * otherwise namespace and name are joined by a slash. The slash stays when a part is absent, so
 * `node-1` without a namespace becomes `/node-1`, and metadata with neither becomes `/`.
 */
#include "Dorvane/watch/RowID.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dorvane::watch {
namespace {

TEST(RowID, TheUIDUnlessEmptyElseNamespaceAndName)
{
    const struct {
        std::optional<std::string> uid;
        std::optional<std::string> namespaceName;
        std::optional<std::string> name;
        std::string id;
    } cases[] = {
        {"u-1", "team", "web", "u-1"},
        {std::nullopt, "team", "web", "team/web"},
        {"", "team", "web", "team/web"}, // an empty UID would give every such object one id
        {std::nullopt, std::nullopt, "node-1", "/node-1"},
        {"", std::nullopt, std::nullopt, "/"},
    };
    for (const auto& c : cases) {
        kube::ObjectMeta meta;
        meta.uid = c.uid;
        meta.namespaceName = c.namespaceName;
        meta.name = c.name;
        EXPECT_EQ(rowID(meta), c.id) << c.uid.value_or("(none)") << " " << c.name.value_or("(none)");
    }
}

} // namespace
} // namespace dorvane::watch
