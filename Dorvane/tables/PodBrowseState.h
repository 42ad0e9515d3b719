// The pod browsing of one cluster window: the persisted preferences of its context and the
// selected pod. Both pod tables read and write it, so filter, sort, wide and metrics carry over.
//
// Main thread only. `preferencesChanged` and `selectionChanged` are emitted only on a real change.
#pragma once

#include "Dorvane/tables/PodBrowseIdentity.h"
#include "Dorvane/tables/PodBrowsePreferences.h"
#include "Dorvane/watch/ResourceWatcher.h"
#include "Platform/async/Signal.h"
#include "Platform/defaults/UserDefaults.h"

#include <optional>
#include <string>

namespace dorvane::tables {

// Whether the cluster window's detail inspector is shown.
struct BrowseInspectorState {
    bool isPresented = false;
};

class PodBrowseState {
public:
    // Preferences from "dorvane.podBrowse.v1.<context>"; otherwise migrated from the older keys
    // (nothing is written until the first change).
    PodBrowseState(std::string context, UserDefaults& defaults);
    PodBrowseState(const PodBrowseState&) = delete;
    PodBrowseState& operator=(const PodBrowseState&) = delete;

    static std::string preferencesKey(const std::string& context) { return "dorvane.podBrowse.v1." + context; }
    static std::string legacyViewStateKey(const std::string& context) { return "dorvane.viewstate." + context + ".pods"; }
    static std::string legacyMetricsKey(const std::string& context) { return "dorvane.podMetrics." + context; }

    const std::string& context() const { return context_; }
    const PodBrowsePreferences& preferences() const { return preferences_; }
    const std::optional<PodBrowseIdentity>& selection() const { return selection_; }
    void setSelection(std::optional<PodBrowseIdentity> selection);

    const std::string& filter() const { return preferences_.filter; }
    bool wide() const { return preferences_.wide; }
    bool metrics() const { return preferences_.metrics; }

    // Each changes one preference and persists it at once; an equal value does nothing.
    void setFilter(std::string filter);
    void setSort(PodBrowseSort sort);
    void setWide(bool wide);
    void setMetrics(bool metrics);

    // Selects a pod of this context; true when the selection changed.
    bool select(const std::optional<PodBrowseIdentity>& identity);
    // The watcher's row of the selected pod, only while it is that very pod (same uid, namespace, name).
    watch::ResourceWatcher::Row selectedRow(const watch::ResourceWatcher& watcher) const;

    static PodBrowsePreferences migrateLegacy(const std::string& context, const UserDefaults& defaults);

    async::Signal<void()> preferencesChanged;
    async::Signal<void()> selectionChanged;

private:
    void change(PodBrowsePreferences preferences);

    std::string context_;
    UserDefaults& defaults_;
    PodBrowsePreferences preferences_;
    std::optional<PodBrowseIdentity> selection_;
};

} // namespace dorvane::tables
