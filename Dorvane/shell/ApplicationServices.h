// The application-wide objects, made once at start-up and kept for the life of the process: the
// user defaults, the session registry, the update service, the installed modes and the focused
// values the menus read. Making them contacts no cluster and no feed.
#pragma once

#include "Dorvane/session/SessionStore.h"
#include "Dorvane/shell/FocusedValues.h"
#include "Dorvane/shell/UpdaterService.h"
#include "Dorvane/shell/WindowMode.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/system/EnvironmentVariables.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::shell {

class ApplicationServices {
public:
    struct Options {
        /// Where the kubeconfig, the user defaults and the feed override are found.
        EnvironmentVariables environment;
        /// The user defaults file; the XDG location from `environment` when empty.
        std::filesystem::path defaultsFile;
        std::string releaseVersion;
        /// Certificate authorities the update check trusts instead of the system's (tests).
        std::optional<std::string> trustedFeedAuthorities;
    };

    /// Creates, in this order and each inside its start-up signpost interval, the session store
    /// (which reads the kubeconfig) and the update service. Must run on the main thread with the
    /// main executor installed.
    explicit ApplicationServices(Options options);
    ~ApplicationServices();
    ApplicationServices(const ApplicationServices&) = delete;
    ApplicationServices& operator=(const ApplicationServices&) = delete;

    UserDefaults& defaults() const { return *defaults_; }
    const std::shared_ptr<UserDefaults>& sharedDefaults() const { return defaults_; }
    SessionStore& sessions() const { return *sessions_; }
    UpdaterService& updater() const { return *updater_; }
    ModeRegistry& modes() { return modes_; }
    const ModeRegistry& modes() const { return modes_; }
    FocusedValueRegistry& focused() { return focused_; }
    /// The environment the application started with (its KUBECONFIG and HOME).
    const EnvironmentVariables& environment() const { return environment_; }

private:
    EnvironmentVariables environment_;
    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<SessionStore> sessions_;
    std::shared_ptr<UpdaterService> updater_;
    ModeRegistry modes_;
    FocusedValueRegistry focused_;
};

} // namespace dorvane::shell
