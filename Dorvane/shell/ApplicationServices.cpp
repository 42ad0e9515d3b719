#include "Dorvane/shell/ApplicationServices.h"

#include "Platform/log/Log.h"

namespace dorvane::shell {

ApplicationServices::ApplicationServices(Options options) : environment_(options.environment)
{
    const auto& signposts = log::startupSignposts();
    log::SignpostInterval initialization(signposts, "App initialization");
    defaults_ = std::make_shared<UserDefaults>(
        options.defaultsFile.empty() ? UserDefaults::defaultLocation(options.environment) : options.defaultsFile);
    {
        log::SignpostInterval interval(signposts, "SessionStore");
        ClusterSession::Environment environment;
        environment.defaults = defaults_;
        environment.variables = options.environment;
        sessions_ = std::make_unique<SessionStore>(std::move(environment));
    }
    {
        log::SignpostInterval interval(signposts, "UpdaterService");
        UpdaterService::Settings settings;
        settings.releaseVersion = options.releaseVersion;
        settings.environment = options.environment;
        settings.trustedAuthorities = options.trustedFeedAuthorities;
        updater_ = UpdaterService::create(std::move(settings));
    }
}

// The sessions go before the defaults they write to; pending writes are flushed by the defaults.
ApplicationServices::~ApplicationServices()
{
    sessions_.reset();
    updater_.reset();
}

} // namespace dorvane::shell
