// The removal of one context from the kubeconfig as the removal sheet walks through it: the plan
// shown for review, the removal of exactly that plan, and what each step says.
#pragma once

#include "Dorvane/components/SystemColor.h"
#include "Dorvane/fleet/FleetModel.h"
#include "Dorvane/session/KubeConfigEditor.h"
#include "Dorvane/session/KubeContextEntry.h"
#include "Platform/async/Signal.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::fleet {

/// Main thread only; the file reads and writes are small and run where they are called.
class FleetContextRemoval {
public:
    enum class Phase { loading, ready, blocked, working, done, failed };

    struct PlanRow {
        std::string symbol;             // "trash" when the entry goes, "tray.and.arrow.down" when it stays
        components::SystemColor color;  // primary or secondary
        std::string label;              // "Context", "Cluster", "User"
        std::string name;
        std::string verdict;            // "removed" or "kept — still used"
        friend bool operator==(const PlanRow&, const PlanRow&) = default;
    };

    struct Reachability {
        std::string text;
        bool banner = false; // a warning banner rather than a caption line
        friend bool operator==(const Reachability&, const Reachability&) = default;
    };

    FleetContextRemoval(KubeContextEntry entry, std::optional<FleetModel::ItemState> state,
                        std::function<std::filesystem::path()> kubeconfigPath, std::function<void()> onRemoved,
                        std::function<std::chrono::system_clock::time_point()> clock = {});

    /// Reads the file and plans the removal: ready with a plan, or blocked with the error's text.
    void start();
    /// Removes the reviewed plan. A file that changed since is planned again and shown for a
    /// second review (ready, with a notice) instead of removing what was never shown.
    void remove();

    Phase phase() const { return phase_; }
    const std::optional<KubeConfigEditor::RemovalPlan>& plan() const { return plan_; }
    /// The error text of blocked and failed.
    const std::string& message() const { return message_; }
    /// Set when the plan was made again because the file changed under the first one.
    const std::optional<std::string>& notice() const { return notice_; }
    const std::optional<std::filesystem::path>& backup() const { return backup_; }
    bool canRemove() const { return phase_ == Phase::ready && plan_.has_value(); }

    const KubeContextEntry& entry() const { return entry_; }
    Reachability reachability() const;
    std::vector<PlanRow> planRows() const;
    bool clearsCurrentContext() const { return plan_ && plan_->clearsCurrentContext; }
    /// One kubectl line per entry removed, every name quoted for a POSIX shell.
    std::string kubectlCommands() const;
    /// "Removal failed: <message>".
    std::string failureText() const { return "Removal failed: " + message_; }
    std::string backupName() const;

    async::Signal<void()> changed;

private:
    void setPhase(Phase phase, std::string message = {});

    KubeContextEntry entry_;
    std::optional<FleetModel::ItemState> state_;
    std::function<std::filesystem::path()> kubeconfigPath_;
    std::function<void()> onRemoved_;
    std::function<std::chrono::system_clock::time_point()> clock_;
    Phase phase_ = Phase::loading;
    std::optional<KubeConfigEditor::RemovalPlan> plan_;
    std::string message_;
    std::optional<std::string> notice_;
    std::optional<std::filesystem::path> backup_;
};

} // namespace dorvane::fleet
