#include "Dorvane/tables/ResourceTableState.h"

#include "Dorvane/tables/PodBrowseState.h"

#include <algorithm>

namespace dorvane::tables {
namespace {

using Semantic = CellComparator::Semantic;

client::TableColumnDefinition synthetic(std::string name, std::string type, std::string format, std::string description)
{
    return {std::move(name), std::move(type), std::move(format), std::move(description), 0};
}

} // namespace

const client::TableColumnDefinition& ResourceTableState::namespaceColumn()
{
    static const client::TableColumnDefinition column = synthetic("Namespace", "string", "namespace", "Object namespace");
    return column;
}

const client::TableColumnDefinition& ResourceTableState::cpuColumn()
{
    static const client::TableColumnDefinition column =
        synthetic("CPU", "number", "metrics-cpu", "Live CPU usage (metrics.k8s.io)");
    return column;
}

const client::TableColumnDefinition& ResourceTableState::memoryColumn()
{
    static const client::TableColumnDefinition column =
        synthetic("Memory", "number", "metrics-memory", "Live memory usage (metrics.k8s.io)");
    return column;
}

ResourceTableState::ResourceTableState(UserDefaults& defaults, PodBrowseState* podBrowse)
    : defaults_(defaults), podBrowse_(podBrowse)
{
    if (podBrowse_)
        podBrowseConnection_ = podBrowse_->preferencesChanged.connect([this] { changed(); });
}

ResourceTableState::~ResourceTableState() = default;

void ResourceTableState::setInputs(ResourceTableInputs inputs)
{
    if (loaded_ && inputs == inputs_)
        return;
    const bool kindChanged = !loaded_ || (inputs.kind ? inputs.kind->id() : "") != (inputs_.kind ? inputs_.kind->id() : "");
    const bool columnsChanged = inputs.columns != inputs_.columns;
    inputs_ = std::move(inputs);
    if (!podMode()) {
        if (kindChanged)
            load();
        else if (columnsChanged)
            restoreSort();
    }
    loaded_ = true;
    changed();
}

bool ResourceTableState::podMode() const
{
    return podBrowse_ && inputs_.context && *inputs_.context == podBrowse_->context() && (inputs_.kind && inputs_.kind->isCorePods());
}

bool ResourceTableState::allNamespaces() const
{
    return inputs_.kind && inputs_.kind->namespaced && !inputs_.watcherNamespace;
}

std::optional<std::string> ResourceTableState::metricsResource() const
{
    if (!inputs_.kind || !inputs_.kind->group.empty())
        return std::nullopt;
    if (inputs_.kind->resource == "pods" || inputs_.kind->resource == "nodes")
        return inputs_.kind->resource;
    return std::nullopt;
}

bool ResourceTableState::metricsVisible() const
{
    return inputs_.metricsAvailable == true && metricsResource() && metricsSwitch();
}

bool ResourceTableState::wideAvailable() const
{
    return std::any_of(inputs_.columns.begin(), inputs_.columns.end(),
                       [](const client::TableColumnDefinition& column) { return column.priority.value_or(0) > 0; });
}

const std::string& ResourceTableState::filter() const
{
    return podMode() ? podBrowse_->filter() : filterText_;
}

void ResourceTableState::setFilter(std::string filter)
{
    if (podMode()) {
        podBrowse_->setFilter(std::move(filter));
        return;
    }
    if (filter == filterText_)
        return;
    filterText_ = std::move(filter);
    save();
    changed();
}

bool ResourceTableState::wide() const
{
    return podMode() ? podBrowse_->wide() : showWideColumns_;
}

void ResourceTableState::setWide(bool wide)
{
    if (podMode()) {
        podBrowse_->setWide(wide);
        return;
    }
    if (wide == showWideColumns_)
        return;
    showWideColumns_ = wide;
    save();
    changed();
}

bool ResourceTableState::metricsSwitch() const
{
    return podMode() ? podBrowse_->metrics() : showMetricsColumns_;
}

void ResourceTableState::setMetricsSwitch(bool metrics)
{
    if (podMode()) {
        podBrowse_->setMetrics(metrics);
        return;
    }
    if (metrics == showMetricsColumns_)
        return;
    showMetricsColumns_ = metrics;
    save();
    changed();
}

PodGenericBrowseAdapter::SortResolution ResourceTableState::sortResolution() const
{
    PodBrowseSort stored = podBrowse_ ? podBrowse_->preferences().sort : PodBrowseSort::fallback();
    return PodGenericBrowseAdapter::resolve(stored, inputs_.columns, allNamespaces(), wide(), metricsVisible());
}

std::vector<CellComparator> ResourceTableState::sortOrder() const
{
    if (podMode())
        return {sortResolution().comparator};
    return sortOrder_;
}

void ResourceTableState::setSortOrder(std::vector<CellComparator> order)
{
    if (podMode()) {
        PodGenericBrowseAdapter::applySortOrder(order, sortResolution(), inputs_.columns, *podBrowse_);
        return;
    }
    setOwnSortOrder(std::move(order));
}

void ResourceTableState::setOwnSortOrder(std::vector<CellComparator> order)
{
    if (order == sortOrder_)
        return;
    sortOrder_ = std::move(order);
    save();
    changed();
}

std::optional<std::string> ResourceTableState::sortBanner() const
{
    if (!podMode())
        return std::nullopt;
    const PodBrowseSort& stored = podBrowse_->preferences().sort;
    if (sortResolution().effective == stored)
        return std::nullopt;
    return "Sorting by Name here. Your " + stored.column + " sort will return when available.";
}

std::vector<client::TableColumnDefinition> ResourceTableState::dataColumns() const
{
    std::vector<client::TableColumnDefinition> columns;
    if (allNamespaces())
        columns.push_back(namespaceColumn());
    const bool showWide = wide();
    for (const client::TableColumnDefinition& column : inputs_.columns) {
        if (!showWide && column.priority.value_or(0) > 0)
            continue;
        if (column.format == "name")
            continue;
        columns.push_back(column);
    }
    if (metricsVisible()) {
        columns.push_back(cpuColumn());
        columns.push_back(memoryColumn());
    }
    return columns;
}

std::string ResourceTableState::columnIdentity() const
{
    std::string identity = inputs_.kind ? inputs_.kind->id() : "";
    identity += "|";
    bool first = true;
    for (const client::TableColumnDefinition& column : dataColumns()) {
        if (!first)
            identity += ",";
        identity += column.name;
        first = false;
    }
    return identity;
}

std::string ResourceTableState::filterPrompt() const
{
    return "Filter " + (inputs_.kind ? inputs_.kind->resource : std::string("resource"));
}

ResourceProjection::Intent ResourceTableState::intent() const
{
    ResourceProjection::Intent intent;
    intent.filter = filter();
    intent.allNamespaces = allNamespaces();
    intent.sort = sortOrder();
    intent.metricsResource = podMode() ? std::optional<std::string>("pods") : metricsResource();
    return intent;
}

std::string ResourceTableState::metricsTaskID(const std::string& clientIdentity) const
{
    return std::string(metricsVisible() ? "true" : "false") + "|" + metricsResource().value_or("-") + "|" +
           inputs_.watcherNamespace.value_or("*") + "|" + (clientIdentity.empty() ? "-" : clientIdentity);
}

TableOverlay ResourceTableState::overlay(const watch::ResourceWatcher::State& state, bool hasRows,
                                                 bool projectedEmpty) const
{
    using Kind = TableOverlay::Kind;
    using Action = TableOverlay::Action;
    using Case = watch::ResourceWatcher::State::Case;
    // The watcher retries a refused list for as long as it runs; the refusal will not heal by itself
    // soon, so it is shown as the failure it is instead of an empty table.
    const bool refused = state.kind() == Case::reconnecting &&
                         (state.message().starts_with("HTTP 401") || state.message().starts_with("HTTP 403"));
    // A refused selector is not retried: the way on is another selector.
    const bool selectorRefused = state.kind() == Case::failed && inputs_.hasSelectors && state.message().starts_with("HTTP 400");
    if (state.kind() == Case::failed || refused)
        return {Kind::failed, "Watch failed", "xmark.circle", state.message(), true,
                selectorRefused ? Action::clearSelectors : Action::retry};
    if (state.kind() == Case::gone)
        return {Kind::kindGone, "Kind no longer served", "questionmark.square.dashed",
                state.message() + "\nPick another kind in the sidebar or Ctrl+K.", false, Action::none};
    const std::string& text = filter();
    if (hasRows)
        return !text.empty() && projectedEmpty ? TableOverlay::noSearchResults(text) : TableOverlay{};
    if (state.kind() != Case::watching)
        return {};
    if (!text.empty())
        return TableOverlay::noSearchResults(text);
    TableOverlay empty{Kind::empty, "No ", "square.dashed", "", false, Action::none};
    empty.title += inputs_.kind ? inputs_.kind->resource : "objects";
    if (inputs_.kind && inputs_.kind->namespaced)
        empty.title += allNamespaces() ? " in any namespace" : " in " + *inputs_.watcherNamespace;
    if (inputs_.hasSelectors) {
        empty.description = "The active label/field selectors may be filtering everything out.";
        empty.action = Action::clearSelectors;
    } else if (inputs_.kind && inputs_.kind->namespaced && !allNamespaces()) {
        empty.description = "Look across every namespace, or switch namespace in the toolbar.";
        empty.action = Action::showAllNamespaces;
    }
    return empty;
}

std::optional<std::string> ResourceTableState::moveSelection(const std::optional<std::string>& current,
                                                             const std::vector<watch::ResourceWatcher::Row>& rows,
                                                             int step)
{
    if (rows.empty())
        return std::nullopt;
    if (current) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->id != *current)
                continue;
            long next = std::clamp(static_cast<long>(i) + step, 0L, static_cast<long>(rows.size()) - 1);
            return rows[static_cast<std::size_t>(next)]->id;
        }
    }
    return step > 0 ? rows.front()->id : rows.back()->id;
}

void ResourceTableState::load()
{
    std::optional<std::string> key = ResourceTableViewState::key(inputs_.context, inputs_.kind);
    ResourceTableViewState stored = key ? ResourceTableViewState::load(defaults_, *key) : ResourceTableViewState{};
    filterText_ = stored.filter;
    showWideColumns_ = stored.wide;
    showMetricsColumns_ = stored.metrics;
    pendingSortRestore_.reset();
    if (stored.sortColumn)
        pendingSortRestore_ = ResourceTableViewState::PendingSort{*stored.sortColumn, stored.sortReverse};
    std::optional<CellComparator> resolved =
        pendingSortRestore_ ? ResourceTableViewState::resolve(pendingSortRestore_->column, pendingSortRestore_->reverse,
                                                              inputs_.columns)
                            : std::nullopt;
    sortOrder_.clear();
    if (resolved) {
        sortOrder_.push_back(*resolved);
        pendingSortRestore_.reset();
    }
}

void ResourceTableState::restoreSort()
{
    std::optional<ResourceTableViewState::PendingSort> wanted = pendingSortRestore_;
    if (!wanted) {
        std::optional<std::string> key = ResourceTableViewState::key(inputs_.context, inputs_.kind);
        ResourceTableViewState stored = key ? ResourceTableViewState::load(defaults_, *key) : ResourceTableViewState{};
        if (stored.sortColumn)
            wanted = ResourceTableViewState::PendingSort{*stored.sortColumn, stored.sortReverse};
    }
    std::optional<CellComparator> resolved =
        wanted ? ResourceTableViewState::resolve(wanted->column, wanted->reverse, inputs_.columns) : std::nullopt;
    if (wanted && !resolved && inputs_.columns.empty()) {
        // No columns yet (the watch is starting over): the sort waits for them instead of being
        // forgotten, and what is stored stays as it is.
        pendingSortRestore_ = wanted;
        sortOrder_.clear();
        return;
    }
    std::vector<CellComparator> order;
    if (resolved)
        order.push_back(*resolved);
    pendingSortRestore_.reset();
    if (order != sortOrder_) {
        sortOrder_ = std::move(order);
        save();
    }
}

void ResourceTableState::save() const
{
    if (podMode())
        return;
    std::optional<std::string> key = ResourceTableViewState::key(inputs_.context, inputs_.kind);
    if (!key)
        return;
    ResourceTableViewState state;
    if (!sortOrder_.empty()) {
        state.sortColumn = ResourceTableViewState::columnName(sortOrder_.front(), inputs_.columns);
        state.sortReverse = sortOrder_.front().order == CellComparator::Order::reverse;
    } else if (pendingSortRestore_) {
        state.sortColumn = pendingSortRestore_->column;
        state.sortReverse = pendingSortRestore_->reverse;
    }
    state.wide = showWideColumns_;
    state.filter = filterText_;
    state.metrics = showMetricsColumns_;
    state.save(defaults_, *key);
}

} // namespace dorvane::tables
