// The kubectl texts of MutationService.
#include "Dorvane/writes/MutationService.h"

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/components/ShellWord.h"

#include <algorithm>
#include <map>

namespace dorvane::writes {

using components::shellWord;

namespace {

std::string namespaceOption(const std::optional<std::string>& namespaceName)
{
    return namespaceName ? " -n " + shellWord(*namespaceName) : std::string();
}

std::string objectWord(const client::ResourceKind& kind, std::string_view name)
{
    return shellWord(kind.singular + "/" + std::string(name));
}

using TaintIdentity = std::pair<std::string, std::string>;

// Identity is key and effect; the first of two entries with one identity counts.
std::map<TaintIdentity, const MutationService::NodeTaint*> indexFirst(const std::vector<MutationService::NodeTaint>& list)
{
    std::map<TaintIdentity, const MutationService::NodeTaint*> index;
    for (const auto& taint : list)
        index.try_emplace({taint.key, taint.effect}, &taint);
    return index;
}

std::string valuePart(const std::optional<std::string>& value)
{
    return value && !value->empty() ? "=" + *value : std::string();
}

} // namespace

std::string MutationService::rolloutRestartCommand(const client::ResourceKind& kind,
                                                   const std::optional<std::string>& namespaceName,
                                                   std::string_view name)
{
    return "kubectl rollout restart " + objectWord(kind, name) + namespaceOption(namespaceName);
}

std::string MutationService::createJobCommand(const std::optional<std::string>& namespaceName,
                                              std::string_view cronJobName, std::string_view jobName)
{
    return "kubectl create job " + shellWord(jobName) + " " + shellWord("--from=cronjob/" + std::string(cronJobName)) +
           namespaceOption(namespaceName);
}

std::string MutationService::cordonCommand(std::string_view nodeName, bool cordon)
{
    return std::string(exampleOnlyLine) + "\nkubectl " + (cordon ? "cordon " : "uncordon ") + shellWord(nodeName);
}

std::vector<std::string> MutationService::taintCommands(std::string_view nodeName,
                                                        const std::vector<NodeTaint>& loaded,
                                                        const std::vector<NodeTaint>& edited)
{
    const std::string prefix = "kubectl taint nodes " + shellWord(nodeName) + " ";
    const auto before = indexFirst(loaded);
    const auto after = indexFirst(edited);
    std::vector<std::string> lines;
    for (const auto& [identity, taint] : before)
        if (!after.contains(identity))
            lines.push_back(prefix + shellWord(taint->key + ":" + taint->effect + "-"));
    for (const auto& [identity, taint] : after) {
        const std::string addition = prefix + shellWord(taint->key + valuePart(taint->value) + ":" + taint->effect);
        const auto found = before.find(identity);
        if (found == before.end()) {
            lines.push_back(addition);
            continue;
        }
        // Only the value counts: an empty value and no value are the same.
        if (valuePart(found->second->value) != valuePart(taint->value))
            lines.push_back(addition + " --overwrite");
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string MutationService::scaleCommand(const client::ResourceKind& kind,
                                          const std::optional<std::string>& namespaceName, std::string_view name,
                                          std::int64_t replicas)
{
    return "kubectl scale " + objectWord(kind, name) + namespaceOption(namespaceName) +
           " --replicas=" + std::to_string(replicas);
}

std::string MutationService::suspendCommand(const client::ResourceKind& kind,
                                            const std::optional<std::string>& namespaceName, std::string_view name,
                                            bool suspend)
{
    return "kubectl patch " + objectWord(kind, name) + namespaceOption(namespaceName) + " -p " +
           shellWord(suspendBody(suspend).serialized());
}

std::string MutationService::annotateCommand(const client::ResourceKind& kind,
                                             const std::optional<std::string>& namespaceName, std::string_view name,
                                             std::string_view key, std::string_view value)
{
    return std::string(exampleOnlyLine) + "\nkubectl annotate " + objectWord(kind, name) + namespaceOption(namespaceName) +
           " " + shellWord(std::string(key) + "=" + std::string(value)) + " --overwrite";
}

std::string MutationService::jsonPatchCommand(const client::ResourceKind& kind,
                                              const std::optional<std::string>& namespaceName, std::string_view name,
                                              const client::JSONValue& body)
{
    return "kubectl patch " + objectWord(kind, name) + namespaceOption(namespaceName) + " --type json -p " +
           shellWord(body.serialized());
}

std::string MutationService::deleteCommand(const client::ResourceKind& kind,
                                           const std::optional<std::string>& namespaceName, std::string_view name,
                                           PropagationPolicy policy, std::optional<std::int64_t> gracePeriodSeconds)
{
    std::string command = std::string(exampleOnlyLine) + "\nkubectl delete " + objectWord(kind, name) +
                          namespaceOption(namespaceName);
    if (policy == PropagationPolicy::foreground)
        command += " --cascade=foreground";
    else if (policy == PropagationPolicy::orphan)
        command += " --cascade=orphan";
    if (gracePeriodSeconds) {
        command += " --grace-period=" + std::to_string(*gracePeriodSeconds);
        if (*gracePeriodSeconds == 0)
            command += " --force";
    }
    return command;
}

} // namespace dorvane::writes
