#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SectionFields.h"

#include <algorithm>
#include <array>

namespace dorvane::sections {

namespace {

std::optional<std::string> entry(const std::map<std::string, std::string>& map, const std::string& key)
{
    const auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

// The four standard resources first, then every other capacity key in byte order.
std::vector<std::string> capacityKeys(const std::map<std::string, std::string>& capacity)
{
    static const std::array<std::string, 4> standard = {"cpu", "memory", "pods", "ephemeral-storage"};
    std::vector<std::string> keys;
    for (const auto& key : standard)
        if (capacity.count(key))
            keys.push_back(key);
    for (const auto& [key, value] : capacity)
        if (std::find(standard.begin(), standard.end(), key) == standard.end())
            keys.push_back(key);
    return keys;
}

} // namespace

SectionModel nodeSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    const auto metadata = decodeMetadata(root);
    const auto spec = childFields(root, "spec");
    const auto status = childFields(root, "status");
    const std::string& nodeName = input.row.name;

    const bool cordoned = spec && spec->optionalBool("unschedulable").value_or(false);
    std::map<std::string, std::string> allocatable, capacity;
    if (status) {
        allocatable = status->stringMap("allocatable");
        capacity = status->stringMap("capacity");
    }

    SectionModel model;
    if (cordoned)
        model.blocks.push_back(BannerItem{StatusSeverity::warning,
                                          "Unschedulable \u2014 the node is cordoned; existing pods keep running."});
    ActionsBlock actions;
    actions.controls = {ActionsBlock::Control::node};
    actions.name = nodeName;
    actions.uid = metadata.uid;
    actions.cordoned = cordoned;
    model.blocks.push_back(actions);
    model.blocks.push_back(MetricsBlock{true, {}, nodeName});
    model.blocks.push_back(NodePressureBlock{
        nodeName, {entry(allocatable, "cpu"), entry(allocatable, "memory"), entry(allocatable, "pods")}});

    SectionCard system{"System", {}};
    if (status) {
        if (const auto info = childFields(*status, "nodeInfo")) {
            system.items.push_back(KeyValueItem{"Kubelet", info->requiredString("kubeletVersion"), true});
            system.items.push_back(KeyValueItem{"Runtime", info->requiredString("containerRuntimeVersion"), true});
            system.items.push_back(KeyValueItem{"OS", info->requiredString("osImage") + " (" + info->requiredString("operatingSystem") +
                                                          "/" + info->requiredString("architecture") + ")",
                                                false});
            system.items.push_back(KeyValueItem{"Kernel", info->requiredString("kernelVersion"), true});
        }
        for (const auto& address : objectArray(*status, "addresses"))
            system.items.push_back(KeyValueItem{address.requiredString("type"), address.requiredString("address"), true});
    }
    model.blocks.push_back(system);

    if (!capacity.empty()) {
        SectionCard card{"Capacity", {}};
        for (const auto& key : capacityKeys(capacity))
            card.items.push_back(KeyValueItem{
                key, entry(allocatable, key).value_or("\u2014") + " allocatable / " + capacity.at(key) + " capacity", true});
        model.blocks.push_back(card);
    }

    if (spec) {
        SectionCard taints{"Taints", {}};
        for (const auto& taint : objectArray(*spec, "taints")) {
            std::string text = taint.requiredString("key");
            if (const auto value = taint.optionalString("value"))
                text += "=" + *value;
            text += ":" + taint.requiredString("effect");
            taints.items.push_back(NoteItem{text, NoteItem::Style::monoSelectable});
        }
        if (!taints.items.empty())
            model.blocks.push_back(taints);
    }

    model.blocks.push_back(RelatedObjectsBlock{"Pods on node", "pods", std::nullopt, std::nullopt,
                                               "spec.nodeName=" + nodeName, std::nullopt,
                                               "No pods scheduled on this node."});
    return model;
}

} // namespace dorvane::sections
