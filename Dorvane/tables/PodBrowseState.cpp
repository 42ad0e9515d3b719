#include "Dorvane/tables/PodBrowseState.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace dorvane::tables {
namespace {

std::optional<PodBrowsePreferences> storedPreferences(const std::string& context, const UserDefaults& defaults)
{
    const boost::json::value* stored = defaults.value(PodBrowseState::preferencesKey(context));
    if (!stored)
        return std::nullopt;
    std::optional<PodBrowsePreferences> preferences = PodBrowsePreferences::fromJSON(*stored);
    if (!preferences || preferences->version != 1)
        return std::nullopt;
    return preferences;
}

// An optional member of the older view state: absent when missing or of another type.
template <typename T>
std::optional<T> legacyMember(const boost::json::object& object, std::string_view key)
{
    auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (found->value().is_bool())
            return found->value().get_bool();
    } else {
        if (found->value().is_string())
            return std::string(found->value().get_string());
    }
    return std::nullopt;
}

} // namespace

PodBrowseState::PodBrowseState(std::string context, UserDefaults& defaults)
    : context_(std::move(context)), defaults_(defaults)
{
    if (std::optional<PodBrowsePreferences> stored = storedPreferences(context_, defaults_))
        preferences_ = std::move(*stored);
    else
        preferences_ = migrateLegacy(context_, defaults_);
}

PodBrowsePreferences PodBrowseState::migrateLegacy(const std::string& context, const UserDefaults& defaults)
{
    PodBrowsePreferences preferences;
    boost::json::object legacy;
    if (const boost::json::value* stored = defaults.value(legacyViewStateKey(context))) {
        boost::json::value object = jsonObjectOf(*stored);
        if (object.is_object())
            legacy = object.get_object();
    }
    preferences.filter = legacyMember<std::string>(legacy, "filter").value_or("");
    preferences.wide = legacyMember<bool>(legacy, "wide").value_or(false);
    if (std::optional<std::string> column = legacyMember<std::string>(legacy, "sortColumn")) {
        static constexpr std::array<std::string_view, 7> sharedColumns{"Name", "Status", "Restarts", "Age",
                                                                       "Node", "CPU",    "Memory"};
        preferences.sort.column = *column;
        preferences.sort.reverse = legacyMember<bool>(legacy, "sortReverse").value_or(false);
        bool shared = std::find(sharedColumns.begin(), sharedColumns.end(), *column) != sharedColumns.end();
        preferences.sort.compatibility =
            shared ? PodBrowseSort::Compatibility::shared : PodBrowseSort::Compatibility::genericOnly;
    }
    const std::string metricsKey = legacyMetricsKey(context);
    if (defaults.contains(metricsKey))
        preferences.metrics = defaults.boolValue(metricsKey, false);
    else
        preferences.metrics = legacyMember<bool>(legacy, "metrics").value_or(false);
    return preferences;
}

void PodBrowseState::change(PodBrowsePreferences preferences)
{
    if (preferences == preferences_)
        return;
    preferences_ = std::move(preferences);
    preferencesChanged();
    if (!context_.empty())
        defaults_.set(preferencesKey(context_), preferences_.toJSON());
}

void PodBrowseState::setFilter(std::string filter)
{
    PodBrowsePreferences next = preferences_;
    next.filter = std::move(filter);
    change(std::move(next));
}

void PodBrowseState::setSort(PodBrowseSort sort)
{
    PodBrowsePreferences next = preferences_;
    next.sort = std::move(sort);
    change(std::move(next));
}

void PodBrowseState::setWide(bool wide)
{
    PodBrowsePreferences next = preferences_;
    next.wide = wide;
    change(std::move(next));
}

void PodBrowseState::setMetrics(bool metrics)
{
    PodBrowsePreferences next = preferences_;
    next.metrics = metrics;
    change(std::move(next));
}

void PodBrowseState::setSelection(std::optional<PodBrowseIdentity> selection)
{
    if (selection == selection_)
        return;
    selection_ = std::move(selection);
    selectionChanged();
}

bool PodBrowseState::select(const std::optional<PodBrowseIdentity>& identity)
{
    if (!identity || identity->context != context_)
        return false;
    bool changed = identity != selection_;
    setSelection(identity);
    return changed;
}

watch::ResourceWatcher::Row PodBrowseState::selectedRow(const watch::ResourceWatcher& watcher) const
{
    if (!selection_)
        return nullptr;
    watch::ResourceWatcher::Row row = watcher.row(selection_->uid);
    if (!row || !row->metadata || !row->metadata->uid || row->metadata->uid->empty() || !row->namespaceName)
        return nullptr;
    PodBrowseIdentity identity{context_, *row->metadata->uid, *row->namespaceName, row->name};
    return identity == *selection_ ? row : nullptr;
}

} // namespace dorvane::tables
