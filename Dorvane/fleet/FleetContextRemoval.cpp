#include "Dorvane/fleet/FleetContextRemoval.h"

#include "Dorvane/components/ShellWord.h"
#include "Dorvane/components/UnicodeText.h"
#include "Dorvane/fleet/FleetCardContent.h"

#include <fstream>
#include <iterator>

namespace dorvane::fleet {
namespace {

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw KubeConfigEditor::FileError(KubeConfigEditor::FileError::Kind::read, path, "it cannot be opened");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw KubeConfigEditor::FileError(KubeConfigEditor::FileError::Kind::read, path, "it cannot be read");
    return text;
}

// The error's user-facing sentence.
std::string messageOf(const std::exception& error)
{
    if (const auto* editor = dynamic_cast<const KubeConfigEditor::EditorError*>(&error))
        return editor->description();
    if (const auto* file = dynamic_cast<const KubeConfigEditor::FileError*>(&error))
        return file->description();
    return error.what();
}

} // namespace

FleetContextRemoval::FleetContextRemoval(KubeContextEntry entry, std::optional<FleetModel::ItemState> state,
                                         std::function<std::filesystem::path()> kubeconfigPath,
                                         std::function<void()> onRemoved,
                                         std::function<std::chrono::system_clock::time_point()> clock)
    : entry_(std::move(entry)), state_(std::move(state)), kubeconfigPath_(std::move(kubeconfigPath)),
      onRemoved_(std::move(onRemoved)), clock_(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); })
{
}

void FleetContextRemoval::setPhase(Phase phase, std::string message)
{
    phase_ = phase;
    message_ = std::move(message);
    changed();
}

void FleetContextRemoval::start()
{
    plan_.reset();
    notice_.reset();
    try {
        const auto text = readText(kubeconfigPath_());
        plan_ = KubeConfigEditor::plan(text, entry_.name).plan;
    } catch (const std::exception& error) {
        setPhase(Phase::blocked, messageOf(error));
        return;
    }
    setPhase(Phase::ready);
}

void FleetContextRemoval::remove()
{
    if (!canRemove())
        return;
    setPhase(Phase::working);
    try {
        auto result = KubeConfigEditor::removeContext(entry_.name, kubeconfigPath_(), plan_, clock_());
        backup_ = result.backupURL;
    } catch (const KubeConfigEditor::EditorError& error) {
        if (error.kind() != KubeConfigEditor::EditorError::Kind::fileChanged) {
            setPhase(Phase::failed, error.description());
            return;
        }
        start();
        if (phase_ == Phase::ready) {
            notice_ = error.description();
            changed();
        }
        return;
    } catch (const std::exception& error) {
        setPhase(Phase::failed, messageOf(error));
        return;
    }
    if (onRemoved_)
        onRemoved_();
    setPhase(Phase::done);
}

FleetContextRemoval::Reachability FleetContextRemoval::reachability() const
{
    if (state_ && std::holds_alternative<FleetModel::Reachable>(*state_))
        return {"This cluster is reachable right now. Removing it edits only your kubeconfig \u2014 the cluster is untouched.",
                true};
    if (state_)
        if (const auto* unreachable = std::get_if<FleetModel::Unreachable>(&*state_))
            return {"Currently unreachable \u2014 " + components::lowercased(unreachableTitle(unreachable->reason)) + ".",
                    false};
    return {"Reachability unknown.", false};
}

std::vector<FleetContextRemoval::PlanRow> FleetContextRemoval::planRows() const
{
    if (!plan_)
        return {};
    auto row = [](std::string label, std::string name, bool removed) {
        return PlanRow{removed ? "trash" : "tray.and.arrow.down",
                       removed ? components::SystemColor::primary : components::SystemColor::secondary, std::move(label),
                       std::move(name), removed ? "removed" : "kept \u2014 still used"};
    };
    std::vector<PlanRow> rows{row("Context", plan_->context, true)};
    if (plan_->clusterName)
        rows.push_back(row("Cluster", *plan_->clusterName, plan_->removesCluster));
    if (plan_->userName)
        rows.push_back(row("User", *plan_->userName, plan_->removesUser));
    return rows;
}

std::string FleetContextRemoval::kubectlCommands() const
{
    std::string lines = "kubectl config delete-context " + components::shellWord(entry_.name);
    if (plan_ && plan_->removesCluster && plan_->clusterName)
        lines += "\nkubectl config delete-cluster " + components::shellWord(*plan_->clusterName);
    if (plan_ && plan_->removesUser && plan_->userName)
        lines += "\nkubectl config delete-user " + components::shellWord(*plan_->userName);
    return lines;
}

std::string FleetContextRemoval::backupName() const { return backup_ ? backup_->filename().string() : std::string(); }

} // namespace dorvane::fleet
