// The sidebar catalogue: curated sections, one section per custom-resource group, and the rest.
#pragma once

#include "Dorvane/client/ResourceKind.h"

#include <set>
#include <string>
#include <vector>

namespace dorvane::client {

class ResourceNavigator {
public:
    struct Section {
        std::string title;
        std::vector<ResourceKind> kinds;
        bool operator==(const Section&) const = default;
    };

    struct CuratedKind {
        std::string_view section;
        std::string_view group;
        std::string_view resource;
    };

    ResourceNavigator() = default;
    // `kinds` as discovery delivers them (sorted by id, one per group and resource).
    explicit ResourceNavigator(const std::vector<ResourceKind>& kinds);

    const std::vector<Section>& curated() const { return curated_; }
    const std::vector<Section>& customResources() const { return customResources_; }
    const std::vector<ResourceKind>& system() const { return system_; }

    static const std::vector<std::string_view>& sectionTitles();
    static const std::vector<CuratedKind>& curatedKinds();
    static const std::set<std::string, std::less<>>& builtInGroups();
    static bool isBuiltInGroup(std::string_view group);

    bool operator==(const ResourceNavigator&) const = default;

private:
    std::vector<Section> curated_;
    std::vector<Section> customResources_;
    std::vector<ResourceKind> system_;
};

} // namespace dorvane::client
