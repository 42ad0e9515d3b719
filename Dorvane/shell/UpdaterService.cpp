/*
 * Runs one update check at a time and turns whatever happens into an UpdateCheckResult.
 * checkForUpdates vets the address, clears canCheck_ and spawns the coroutine check, which fetches
 * the feed on a strand of its own under a deadline, parses it and compares versions. finish then
 * sets canCheck_ again and emits the result. The coroutine works on copies and a weak reference,
 * so a running check does not keep the service alive.
 */
#include "Dorvane/shell/UpdaterService.h"

#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/client/HttpClient.h"
#include "Platform/async/Deadline.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunOn.h"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace dorvane::shell {

namespace asio = boost::asio;

namespace {

struct FeedUrl {
    client::HttpOrigin origin;
    std::string target;
};

std::optional<FeedUrl> parseFeedUrl(const std::string& address)
{
    auto url = boost::urls::parse_uri(address);
    if (!url)
        return std::nullopt;
    std::string scheme(url->scheme());
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    FeedUrl feed;
    feed.origin.scheme = scheme;
    feed.origin.host = std::string(url->encoded_host_address());
    if (feed.origin.host.size() > 2 && feed.origin.host.front() == '[')
        feed.origin.host = feed.origin.host.substr(1, feed.origin.host.size() - 2);
    // 443 is the https default; problem() turns other schemes away before their port matters.
    feed.origin.port = url->has_port() ? url->port_number() : 443;
    feed.target = std::string(url->encoded_path());
    if (feed.target.empty())
        feed.target = "/";
    if (url->has_query())
        feed.target += "?" + std::string(url->encoded_query());
    return feed;
}

std::string fetchFailure(const std::string& why) { return "Could not check for updates: " + why; }

// Reads the feed's body on the request's strand, bounded, and hands it back.
asio::awaitable<std::string> fetchFeed(std::shared_ptr<client::HttpClient> http, std::string target)
{
    client::HttpRequest request;
    request.target = std::move(target);
    request.setHeader("Accept", "application/rss+xml, application/xml, text/xml");
    auto abort = std::make_shared<client::AbortHandle>();
    auto exchange = co_await client::HttpClient::send(http, std::move(request), abort);
    if (exchange->status() != 200)
        throw std::runtime_error("the feed answered HTTP " + std::to_string(exchange->status()) + ".");
    std::string body;
    // Asks for one byte more than the room left, so a body of exactly maximumBytes passes and a
    // longer one is noticed. The body never exceeds the limit at this point, so the subtraction
    // cannot wrap and the argument is at least 1.
    while (auto chunk = co_await exchange->readChunk(AppcastFeed::maximumBytes + 1 - body.size())) {
        body += *chunk;
        if (body.size() > AppcastFeed::maximumBytes) {
            exchange->abandon();
            throw std::runtime_error("the feed is larger than 1 MiB.");
        }
    }
    co_return body;
}

} // namespace

std::optional<std::string> FeedAddress::overrideValue(const EnvironmentVariables& environment)
{
    return environment.value(variable);
}

std::string FeedAddress::resolve(const EnvironmentVariables& environment)
{
    return overrideValue(environment).value_or(std::string(builtIn));
}

std::optional<std::string> FeedAddress::problem(const std::string& address)
{
    const auto url = parseFeedUrl(address);
    if (!url || url->origin.host.empty())
        return "The update feed address \"" + address + "\" is not a URL.";
    if (url->origin.scheme != "https")
        return "The update feed address \"" + address +
               "\" is refused: updates are only read over https, so that nobody on the network can fake them.";
    return std::nullopt;
}

// The service has to be owned by a shared_ptr: weak_from_this() in checkForUpdates would otherwise
// be empty and the result would be dropped.
std::shared_ptr<UpdaterService> UpdaterService::create(Settings settings)
{
    return std::make_shared<UpdaterService>(PassKey{}, std::move(settings));
}

// The address is resolved from settings_, as the parameter has been moved from by then; this
// relies on settings_ being declared before feedAddress_.
UpdaterService::UpdaterService(PassKey, Settings settings)
    : settings_(std::move(settings)), feedAddress_(FeedAddress::resolve(settings_.environment)),
      tasks_(async::mainExecutor())
{
}

UpdaterService::~UpdaterService() = default;

boost::signals2::connection UpdaterService::observeCanCheck(std::function<void(bool)> slot)
{
    slot(canCheck_);
    return canCheckChanged_.connect(std::move(slot));
}

void UpdaterService::setCanCheck(bool value)
{
    if (canCheck_ == value)
        return;
    // Stored before the signal, so a slot that asks canCheckForUpdates() sees the new value.
    canCheck_ = value;
    canCheckChanged_(value);
}

void UpdaterService::checkForUpdates()
{
    if (!canCheck_)
        return;
    // A refused address is reported from within this call, and canCheck_ stays true throughout.
    if (auto problem = FeedAddress::problem(feedAddress_)) {
        finished(UpdateCheckResult{UpdateCheckResult::Outcome::failed, std::nullopt, *problem});
        return;
    }
    // Cleared before the task is spawned, so a second request returns at once.
    setCanCheck(false);
    tasks_.spawn(check(weak_from_this(), settings_, feedAddress_), "update check");
}

void UpdaterService::finish(UpdateCheckResult result)
{
    // Set before the result goes out, so a slot of finished can start the next check directly.
    setCanCheck(true);
    finished(result);
}

asio::awaitable<void> UpdaterService::check(async::WeakOwner<UpdaterService> weak, Settings settings, std::string address)
{
    // checkForUpdates spawns this only after problem() has parsed the same address, so there is a
    // value to dereference.
    const auto url = *parseFeedUrl(address);
    kube::ClientConfiguration config;
    config.server = "https://" + url.origin.authority();
    config.certificateAuthorityPem = settings.trustedAuthorities;
    auto http = std::make_shared<client::HttpClient>(config, url.origin, settings.timeout);

    // Starts out as failed, so the failure paths below only fill in the message.
    UpdateCheckResult result;
    try {
        const std::string body = co_await async::withDeadline(
            async::runOn(client::HttpClient::makeStrand(), fetchFeed(http, url.target)), settings.timeout);
        const auto feed = AppcastFeed::parse(body);
        result.release = feed.newest();
        if (!result.release) {
            result.message = fetchFailure("the feed lists no release.");
        } else if (compareVersions(result.release->version, settings.releaseVersion) > 0) {
            result.outcome = UpdateCheckResult::Outcome::updateAvailable;
            result.message = "Dorvane " + result.release->shownVersion + " is available (you have " +
                             settings.releaseVersion + ").";
        } else {
            // Also chosen when the feed's newest release is older than the running version;
            // result.release still holds that release.
            result.outcome = UpdateCheckResult::Outcome::upToDate;
            result.message = "Dorvane " + settings.releaseVersion + " is the newest version.";
        }
    } catch (const async::DeadlineExceeded&) {
        result.message = fetchFailure("the feed did not answer in time.");
    } catch (...) {
        // Catching everything else from the fetch and the parser lets the coroutine reach finish;
        // otherwise canCheck_ would stay false.
        result.message = fetchFailure(client::exceptionText(std::current_exception()));
    }
    http->shutdown();
    if (auto self = weak.lock())
        self->finish(std::move(result));
}

} // namespace dorvane::shell
