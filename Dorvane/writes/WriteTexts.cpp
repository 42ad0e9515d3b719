/*
 * Composes the write controls' texts from plain values, without state of its own. Texts that show
 * a kubectl command take it from MutationService, and the relaxed safety level adds a line about
 * the Alt-click shortcut to the tooltips.
 */
#include "Dorvane/writes/WriteTexts.h"

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/writes/MutationService.h"

namespace dorvane::writes {

namespace {

// Ends with its own newline, so callers can prepend it unconditionally: context "dev" gives
// "Context: dev" and a line break, and no context gives an empty string with no blank line.
std::string contextLine(const std::optional<std::string>& context)
{
    return context ? "Context: " + *context + "\n" : std::string();
}

} // namespace

std::string WriteTexts::replicasLabel(std::int64_t target) { return std::to_string(target) + " replicas"; }

std::string WriteTexts::scaleButtonTitle(std::int64_t target) { return "Scale to " + std::to_string(target); }

std::string WriteTexts::optionClickLine(std::string_view what) { return "Alt-click to " + std::string(what); }

std::string WriteTexts::restartHelp(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                    std::string_view name, SafetyLevel level)
{
    std::string help = MutationService::rolloutRestartCommand(kind, namespaceName, name);
    // The shortcut is mentioned at the relaxed level alone; at other levels the tooltip is just
    // the command.
    if (level == SafetyLevel::relaxed)
        help += "\n" + optionClickLine("restart without confirming");
    return help;
}

std::string WriteTexts::restartTitle(std::string_view name) { return "Restart rollout of " + std::string(name) + "?"; }

std::string WriteTexts::restartMessage(const std::optional<std::string>& context, const client::ResourceKind& kind,
                                       const std::optional<std::string>& namespaceName, std::string_view name)
{
    return contextLine(context) + "Every pod is recreated a batch at a time.\n" +
           MutationService::rolloutRestartCommand(kind, namespaceName, name);
}

std::string WriteTexts::runNowHelp(SafetyLevel level)
{
    std::string help = "Create a Job now from this CronJob's template";
    if (level == SafetyLevel::relaxed)
        help += "\n" + optionClickLine("run without confirming");
    return help;
}

// Joins the CronJob's name and the time in whole seconds: "nightly" at 1700000000 gives
// "nightly-manual-1700000000". Clicks in different seconds therefore get different names.
std::string WriteTexts::manualJobName(std::string_view cronJobName, std::int64_t unixSeconds)
{
    return std::string(cronJobName) + "-manual-" + std::to_string(unixSeconds);
}

std::string WriteTexts::runNowTitle(std::string_view name) { return "Run " + std::string(name) + " now?"; }

std::string WriteTexts::runNowMessage(const std::optional<std::string>& context,
                                      const std::optional<std::string>& namespaceName, std::string_view cronJobName,
                                      std::string_view jobName)
{
    // The Job name appears both in the sentence and in the command, so the caller must pass the
    // same name it will use to create the Job.
    return contextLine(context) + "Creates Job " + std::string(jobName) + " from the CronJob's template.\n" +
           MutationService::createJobCommand(namespaceName, cronJobName, jobName);
}

std::string WriteTexts::deleteHelp(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                   const std::optional<std::string>& uid, std::optional<bool> allowed,
                                   SafetyLevel level)
{
    // Checked first, so a missing or empty UID is reported even when the role is also denied.
    if (!uid || uid->empty())
        return "Reload the object before deleting: its UID is missing.";
    // An unset permission does not equal false, so an unknown answer falls through to the normal
    // help. The same happens without a namespace, since this sentence names one.
    if (namespaceName && allowed == false)
        return "Your role can't delete " + kind.resource + " in " + *namespaceName;
    std::string help = "Delete this " + kind.singular;
    if (level == SafetyLevel::relaxed)
        help += "\nAlt-click deletes immediately";
    return help;
}

std::string WriteTexts::quickDeleteWarnings(const std::vector<std::string>& warnings)
{
    // Every warning goes on its own line under the heading; two warnings make three lines, and an
    // empty list leaves the heading alone.
    std::string text = "Deleted with warnings:";
    for (const auto& warning : warnings)
        text += "\n" + warning;
    return text;
}

} // namespace dorvane::writes
