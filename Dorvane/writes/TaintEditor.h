// The state and rules of the taint editor of one node: it reloads the node for its taints and
// resourceVersion, keeps the rows the user edits, and saves the whole list in one strategic-merge
// patch that carries the loaded resourceVersion, so a node changed meanwhile is never overwritten.
#pragma once

#include "Dorvane/writes/MutationService.h"
#include "Platform/async/OwnedTasks.h"
#include "Dorvane/writes/WriteOutcome.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::writes {

class TaintEditor {
public:
    using NodeTaint = MutationService::NodeTaint;

    static constexpr const char* effects[] = {"NoSchedule", "PreferNoSchedule", "NoExecute"};

    struct Entry {
        std::uint64_t id = 0;
        std::string key;
        std::string value; // empty: no value
        std::string effect = "NoSchedule";
        bool existing = false; // a loaded taint: its key is not editable
        bool removed = false;
        bool operator==(const Entry&) const = default;
    };

    static constexpr std::string_view conflictText =
        "The node changed. Your edits were not saved. Reload taints and review concurrent changes before editing again.";
    static constexpr std::string_view versionUnavailableText = "Node version unavailable; reload before saving.";

    // The rules, pure.
    /// Rows of loaded taints, sorted by key then effect (code-point order), with fresh ids.
    static std::vector<Entry> entries(const std::vector<NodeTaint>& taints, std::uint64_t& nextId);
    static std::vector<NodeTaint> desiredTaints(const std::vector<NodeTaint>& original, const std::vector<Entry>& rows);
    static bool hasChanges(const std::vector<NodeTaint>& original, const std::vector<NodeTaint>& desired);
    static std::vector<NodeTaint> newNoExecuteTaints(const std::vector<NodeTaint>& original,
                                                     const std::vector<NodeTaint>& desired);
    /// "A NoExecute taint evicts running pods that don't tolerate it: a, b."; empty without such taints.
    static std::string noExecuteWarning(const std::vector<NodeTaint>& newNoExecute);

    /// Main thread only.
    TaintEditor(std::shared_ptr<ClusterSession> session, std::string nodeName, std::vector<NodeTaint> taints);
    ~TaintEditor();
    TaintEditor(const TaintEditor&) = delete;
    TaintEditor& operator=(const TaintEditor&) = delete;

    const std::string& nodeName() const { return nodeName_; }
    const std::vector<NodeTaint>& originalTaints() const;
    const std::optional<std::string>& resourceVersion() const;
    const std::vector<Entry>& rows() const;
    /// The last save's; a failed load of the node reads as a failure too.
    const WriteOutcome& outcome() const;

    std::vector<NodeTaint> desiredTaints() const;
    bool hasChanges() const;
    /// The taint commands for the change, one per line; empty without changes.
    std::vector<std::string> commandLines() const;
    bool rowsEnabled() const;
    bool canSave() const;

    // Editing.
    void addRow();
    void setKey(std::uint64_t id, std::string key);
    void setValue(std::uint64_t id, std::string value);
    void setEffect(std::uint64_t id, std::string effect);
    void toggleRemoved(std::uint64_t id);
    void discard(std::uint64_t id);
    void dismissWarnings();

    /// GET the node: taints and resourceVersion; the rows are replaced.
    void load();
    /// Sends the desired list; `closeRequested` after a success without warnings.
    void save();

    /// After any state change.
    async::Signal<void()> changed;
    /// A save succeeded without warnings: the editor's popover closes.
    async::Signal<void()> closeRequested;

    struct State;

private:
    Entry* row(std::uint64_t id);

    std::shared_ptr<ClusterSession> session_;
    std::string nodeName_;
    std::shared_ptr<State> state_; // held weakly by loads and saves under way
    async::OwnerAnchor<TaintEditor> anchor_{*this};
    async::OwnedTasks tasks_; // last: a load under way ends first
};

} // namespace dorvane::writes
