// The texts the write controls show: labels, tooltips and confirmation messages.
#pragma once

#include "Dorvane/session/SafetyLevel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::client {
struct ResourceKind;
}

namespace dorvane::writes {

struct WriteTexts {
    // Scale.
    static std::string replicasLabel(std::int64_t target);  // "3 replicas"
    static std::string scaleButtonTitle(std::int64_t target); // "Scale to 3"

    // Rollout restart.
    static std::string restartHelp(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                   std::string_view name, SafetyLevel level);
    static std::string restartTitle(std::string_view name); // "Restart rollout of web?"
    static std::string restartMessage(const std::optional<std::string>& context, const client::ResourceKind& kind,
                                      const std::optional<std::string>& namespaceName, std::string_view name);

    // CronJob.
    static std::string runNowHelp(SafetyLevel level);
    static std::string manualJobName(std::string_view cronJobName, std::int64_t unixSeconds);
    static std::string runNowTitle(std::string_view name); // "Run nightly now?"
    static std::string runNowMessage(const std::optional<std::string>& context,
                                     const std::optional<std::string>& namespaceName, std::string_view cronJobName,
                                     std::string_view jobName);

    // Delete button.
    static std::string deleteHelp(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                  const std::optional<std::string>& uid, std::optional<bool> allowed,
                                  SafetyLevel level);
    static std::string quickDeleteWarnings(const std::vector<std::string>& warnings);

    /// The second tooltip line of an Alt-click shortcut.
    static std::string optionClickLine(std::string_view what); // "Alt-click to <what>"
};

} // namespace dorvane::writes
