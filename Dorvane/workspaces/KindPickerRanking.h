// The kinds a pane's kind picker offers: the listable and watchable kinds of the catalogue, by Kind
// name for an empty search, else ranked by the best fuzzy score of the Kind, plural and singular
// names (never short names or the group); at most 100.
#pragma once

#include "Dorvane/client/ResourceKind.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace dorvane::workspaces {

struct KindPickerRanking {
    static constexpr std::size_t limit = 100;

    static bool listsAndWatches(const client::ResourceKind& kind);
    static std::vector<client::ResourceKind> candidates(const std::vector<client::ResourceKind>& catalog,
                                                        std::string_view search);
};

} // namespace dorvane::workspaces
