// Reading a built section model the way a person reads the screen: cards by title, rows by key.
#pragma once

#include "Dorvane/sections/RichDetailSectionModel.h"
#include "Dorvane/sections/SectionInput.h"
#include "Dorvane/sections/SectionModel.h"
#include "Dorvane/workloads/WorkloadSectionBuilders.h"

#include <boost/json/parse.hpp>
#include <boost/json/value_to.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dorvane::test {

using namespace sections;

inline const SectionCard* findCard(const SectionModel& model, const std::string& title)
{
    for (const auto& block : model.blocks)
        if (const auto* card = std::get_if<SectionCard>(&block); card && card->title == title)
            return card;
    return nullptr;
}

template <typename T>
std::vector<T> blocksOf(const SectionModel& model)
{
    std::vector<T> found;
    for (const auto& block : model.blocks)
        if (const auto* item = std::get_if<T>(&block))
            found.push_back(*item);
    return found;
}

template <typename T>
std::vector<T> itemsOf(const SectionCard& card)
{
    std::vector<T> found;
    for (const auto& item : card.items)
        if (const auto* typed = std::get_if<T>(&item))
            found.push_back(*typed);
    return found;
}

inline std::optional<std::string> valueOf(const SectionCard* card, const std::string& key)
{
    if (!card)
        return std::nullopt;
    for (const auto& row : itemsOf<KeyValueItem>(*card))
        if (row.key == key)
            return row.value;
    return std::nullopt;
}

inline std::vector<std::string> chipTexts(const SectionCard* card)
{
    std::vector<std::string> texts;
    if (!card)
        return texts;
    for (const auto& row : itemsOf<ChipRow>(*card))
        for (const auto& chip : row.chips)
            texts.push_back(chip.text);
    return texts;
}

inline std::vector<std::string> keysOf(const SectionCard* card)
{
    std::vector<std::string> keys;
    if (card)
        for (const auto& row : itemsOf<KeyValueItem>(*card))
            keys.push_back(row.key);
    return keys;
}

inline kube::Timestamp at(const char* iso) { return *kube::parseIso8601(iso); }

// A row as the table lists it: the object's namespace, name and metadata.
inline watch::RowItem rowFor(const std::string& json)
{
    const auto object = boost::json::parse(json);
    watch::RowItem row;
    kube::ObjectMeta meta;
    try {
        meta = kube::ObjectMeta::fromJSON(object.as_object().at("metadata"));
    } catch (const kube::DecodingError&) {
        // A body that does not decode still has a row: the table lists it by name.
        meta.name = boost::json::value_to<std::string>(object.at("metadata").at("name"));
    }
    row.name = meta.name.value_or("");
    row.namespaceName = meta.namespaceName;
    row.id = meta.uid.value_or(row.namespaceName.value_or("") + "/" + row.name);
    row.metadata = meta;
    return row;
}

// Builds through the dispatcher, as the inspector does.
inline std::optional<SectionModel> buildSections(const std::string& kindID, const std::string& json,
                                                 const char* now = "2026-12-16T04:00:00Z",
                                                 std::string refreshKey = "load-1")
{
    client::ResourceKind kind;
    const auto dot = kindID.find('.');
    kind.resource = kindID.substr(0, dot);
    if (dot != std::string::npos)
        kind.group = kindID.substr(dot + 1);
    kind.version = "v1";
    kind.namespaced = kindID != "nodes" && kindID != "namespaces" && kindID != "persistentvolumes";
    RichDetailSectionModel::Input input{kind, rowFor(json), json, std::move(refreshKey), "kind-dev", at(now),
                                        [](kube::Timestamp) { return std::string("Dec 16, 2026, 03:00:00"); }};
    workloads::registerWorkloadSections();
    return RichDetailSectionModel::build(input);
}

} // namespace dorvane::test
