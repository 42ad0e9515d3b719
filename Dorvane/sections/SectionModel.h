// What the per-kind detail sections show, as plain values: a column of blocks (cards, banners and the
// live cards that load or watch by themselves). Built by pure functions from a decoded object, drawn
// by one generic renderer.
#pragma once

#include "Dorvane/components/NodePressureModel.h"
#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/watch/DetailIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dorvane::sections {

using components::StatusSeverity;

/// Where a link goes: the arguments of ClusterSession::openObject.
struct OpenObjectTarget {
    std::string kindID;
    std::optional<std::string> namespaceName;
    std::optional<std::string> rowID;
    std::optional<std::string> name;
    friend bool operator==(const OpenObjectTarget&, const OpenObjectTarget&) = default;
};

struct SectionLink {
    std::string title;
    OpenObjectTarget target;
    std::optional<std::string> detail; // a port text after the link
    friend bool operator==(const SectionLink&, const SectionLink&) = default;
};

struct SectionChip {
    std::string text;
    StatusSeverity severity = StatusSeverity::unknown;
    friend bool operator==(const SectionChip&, const SectionChip&) = default;
};

struct ChipRow {
    std::vector<SectionChip> chips;
    friend bool operator==(const ChipRow&, const ChipRow&) = default;
};

struct StatRow {
    struct Cell {
        std::string label;
        std::string value;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    std::vector<Cell> cells;
    friend bool operator==(const StatRow&, const StatRow&) = default;
};

struct KeyValueItem {
    std::string key;
    std::string value;
    bool mono = false;
    friend bool operator==(const KeyValueItem&, const KeyValueItem&) = default;
};

/// A key beside one link or a column of links, laid out like the wide form of a key-value row.
struct LinkListItem {
    std::string key;
    std::vector<SectionLink> links;
    friend bool operator==(const LinkListItem&, const LinkListItem&) = default;
};

struct BannerItem {
    StatusSeverity severity = StatusSeverity::warning;
    std::string text;
    friend bool operator==(const BannerItem&, const BannerItem&) = default;
};

/// A line of text in one of the few styles the sections use.
struct NoteItem {
    enum class Style {
        secondary,     // callout, secondary: "No data keys."
        monoSelectable, // callout monospaced, selectable: a taint
        heading,       // callout monospaced medium: a quota's name, an ingress host
        errorText,     // caption monospaced, secondary, selectable: a load's error
    };
    std::string text;
    Style style = Style::secondary;
    friend bool operator==(const NoteItem&, const NoteItem&) = default;
};

/// One path of an ingress rule: "<path> → <backend>".
struct PathItem {
    std::string path;
    std::optional<SectionLink> service;
    std::optional<std::string> resource; // "<kind>/<name>" of a resource backend
    friend bool operator==(const PathItem&, const PathItem&) = default;
};

/// One data key of a Secret. The value itself is in `copyText`; it is drawn only once revealed.
struct SecretKeyItem {
    std::string key;
    std::string sizeText;
    bool textual = false;
    std::string copyText; // the decoded text, or the stored base64 of a binary value
    std::string copyHelp;
    friend bool operator==(const SecretKeyItem&, const SecretKeyItem&) = default;
};

/// One key of a ConfigMap: a text value in a collapsed entry, or a binary key with its size only.
struct ConfigMapKeyItem {
    std::string label; // the key, with " (binary)" for a binary one
    std::string sizeText;
    std::optional<std::string> value; // text keys only
    friend bool operator==(const ConfigMapKeyItem&, const ConfigMapKeyItem&) = default;
};

struct DividerItem {
    friend bool operator==(const DividerItem&, const DividerItem&) = default;
};

using CardItem = std::variant<ChipRow, StatRow, KeyValueItem, LinkListItem, BannerItem, NoteItem, PathItem,
                              SecretKeyItem, ConfigMapKeyItem, DividerItem>;

struct SectionCard {
    std::string title;
    std::vector<CardItem> items;
    friend bool operator==(const SectionCard&, const SectionCard&) = default;
};

/// The live list of the objects of one kind (see RelatedObjectsModel).
struct RelatedObjectsBlock {
    std::string title;
    std::string kindID;
    std::optional<std::string> namespaceName; // none: all namespaces
    std::optional<std::string> labelSelector;
    std::optional<std::string> fieldSelector;
    std::optional<std::string> ownerUID;
    std::string emptyText;
    friend bool operator==(const RelatedObjectsBlock&, const RelatedObjectsBlock&) = default;
};

/// Where a Service's traffic can go, loaded once per refresh key (see EndpointsModel).
struct EndpointsBlock {
    std::string serviceName;
    std::optional<std::string> namespaceName;
    bool hasSelector = false;
    std::string refreshKey;
    friend bool operator==(const EndpointsBlock&, const EndpointsBlock&) = default;
};

/// The resource quotas of a namespace, loaded once per refresh key (see QuotasModel).
struct QuotasBlock {
    std::string namespaceName;
    std::string refreshKey;
    friend bool operator==(const QuotasBlock&, const QuotasBlock&) = default;
};

/// The live usage card of a pod or a node.
struct MetricsBlock {
    bool node = true;
    std::string namespaceName; // pods only
    std::string name;
    friend bool operator==(const MetricsBlock&, const MetricsBlock&) = default;
};

struct NodePressureBlock {
    std::string nodeName;
    components::NodePressureModel::Allocatable allocatable;
    friend bool operator==(const NodePressureBlock& a, const NodePressureBlock& b)
    {
        return a.nodeName == b.nodeName && a.allocatable.cpu == b.allocatable.cpu &&
               a.allocatable.memory == b.allocatable.memory && a.allocatable.pods == b.allocatable.pods;
    }
};

/// What the "Actions" card's write controls are built from; the selected object's identity comes
/// from the row.
struct ActionsBlock {
    enum class Control { scale, rolloutRestart, cronJob, node };
    std::vector<Control> controls; // in display order, a divider between scale and restart
    std::optional<std::string> namespaceName;
    std::string name;
    std::int64_t currentReplicas = 0; // scale
    bool suspended = false;           // CronJob
    bool cordoned = false;            // node
    std::optional<std::string> uid;   // node
    friend bool operator==(const ActionsBlock&, const ActionsBlock&) = default;
};

/// The namespace dashboard's cards (pods, top consumers, warnings, restarts), which poll by themselves.
struct NamespaceDashboardBlock {
    std::string namespaceName;
    friend bool operator==(const NamespaceDashboardBlock&, const NamespaceDashboardBlock&) = default;
};

using SectionBlock = std::variant<SectionCard, BannerItem, RelatedObjectsBlock, EndpointsBlock, QuotasBlock,
                                  MetricsBlock, NodePressureBlock, ActionsBlock, NamespaceDashboardBlock>;

/// The sections of one selected object, top to bottom.
struct SectionModel {
    std::vector<SectionBlock> blocks;
    /// Set for a Secret: revealed values belong to this identity and never carry over to another.
    std::optional<watch::DetailIdentity> identity;
    friend bool operator==(const SectionModel&, const SectionModel&) = default;
};

} // namespace dorvane::sections
