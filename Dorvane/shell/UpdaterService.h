// The check-only update service: on the user's request it reads the update feed over https,
// compares the newest release with the running version and reports the outcome. It never
// downloads or runs anything, and it contacts nothing until asked.
//
// Main thread only.
#pragma once

#include "Dorvane/shell/AppcastFeed.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/system/EnvironmentVariables.h"
#include "Platform/async/WeakOwner.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace dorvane::shell {

/// Where the feed is read from: DORVANE_APPCAST_URL when set, else the built-in address.
struct FeedAddress {
    static constexpr std::string_view variable = "DORVANE_APPCAST_URL";
    static constexpr std::string_view builtIn = "https://updates.dorvane.dev/appcast.xml";

    /// The variable's value exactly as set (an empty value included); none when it is unset.
    static std::optional<std::string> overrideValue(const EnvironmentVariables& environment);
    /// The address a check uses.
    static std::string resolve(const EnvironmentVariables& environment);
    /// Why `address` cannot be used (only https with a host is); none when it can.
    static std::optional<std::string> problem(const std::string& address);
};

struct UpdateCheckResult {
    enum class Outcome { upToDate, updateAvailable, failed };
    Outcome outcome = Outcome::failed;
    std::optional<AppcastFeed::Release> release; // the newest release, when the feed had one
    std::string message;                        // the sentence shown to the user

    bool operator==(const UpdateCheckResult&) const = default;
};

class UpdaterService : public std::enable_shared_from_this<UpdaterService> {
public:
    struct Settings {
        std::string releaseVersion; // the running version
        EnvironmentVariables environment;
        /// PEM certificate authorities to trust instead of the system's (tests).
        std::optional<std::string> trustedAuthorities;
        std::chrono::steady_clock::duration timeout = std::chrono::seconds(20);
    };

    /// Starts nothing and contacts nothing. Tasks run on the installed main executor.
    static std::shared_ptr<UpdaterService> create(Settings settings);
    ~UpdaterService();

    const std::string& releaseVersion() const { return settings_.releaseVersion; }
    /// The address a check reads, as resolved at creation.
    const std::string& feedAddress() const { return feedAddress_; }

    /// True while no check runs. Slots connected to `canCheckChanged` with `observeCanCheck` get
    /// the current value at once, then every change.
    bool canCheckForUpdates() const { return canCheck_; }
    boost::signals2::connection observeCanCheck(std::function<void(bool)> slot);

    /// A user-started check; ignored while one runs. The outcome comes through `finished`; a feed
    /// address other than https is refused with a message, before anything is contacted.
    void checkForUpdates();

    async::Signal<void(const UpdateCheckResult&)> finished;

    struct PassKey {};
    UpdaterService(PassKey, Settings settings);

private:
    void setCanCheck(bool value);
    void finish(UpdateCheckResult result);
    static boost::asio::awaitable<void> check(async::WeakOwner<UpdaterService> weak, Settings settings,
                                              std::string address);

    Settings settings_;
    std::string feedAddress_;
    bool canCheck_ = true;
    async::Signal<void(bool)> canCheckChanged_;
    async::OwnedTasks tasks_; // last
};

} // namespace dorvane::shell
