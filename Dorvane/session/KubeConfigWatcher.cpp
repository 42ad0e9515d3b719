#include "Dorvane/session/KubeConfigWatcher.h"

#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"
#include "Platform/log/Log.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <sys/stat.h>

namespace asio = boost::asio;

namespace dorvane {
namespace {

const log::Logger& sessionLog()
{
    static const log::Logger logger = log::logger("session");
    return logger;
}

// "write" and "extend" are IN_MODIFY here; the last three mean the watched inode is no longer
// (or no longer reachable as) the file at the path. IN_UNMOUNT and IN_IGNORED come unasked.
constexpr std::uint32_t fileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t goneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// The timer lives on the I/O executor; the awaiting coroutine resumes on its own (main) executor.
asio::awaitable<void> sleepOn(asio::any_io_executor io, KubeConfigWatcher::Duration duration)
{
    asio::steady_timer timer(io, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

} // namespace

struct KubeConfigWatcher::Source {
    Source(const asio::any_io_executor& executor, int inotifyDescriptor) : descriptor(executor, inotifyDescriptor) {}

    // The file the path named when armed: a rename over it, or a symlink pointed elsewhere,
    // leaves the watch on the old inode, so every batch checks that the path still names it.
    bool pathStillNames(const std::filesystem::path& path) const
    {
        struct stat now {};
        return ::stat(path.c_str(), &now) == 0 && now.st_dev == device && now.st_ino == inode;
    }

    asio::posix::stream_descriptor descriptor;
    dev_t device = 0;
    ino_t inode = 0;
    alignas(inotify_event) std::array<char, 8192> buffer{};
};

std::shared_ptr<KubeConfigWatcher> KubeConfigWatcher::create(std::filesystem::path path,
                                                             std::function<void()> onChange, Seams seams)
{
    return std::make_shared<KubeConfigWatcher>(PassKey{}, std::move(path), std::move(onChange), std::move(seams));
}

KubeConfigWatcher::KubeConfigWatcher(PassKey, std::filesystem::path path, std::function<void()> onChange,
                                     Seams seams)
    : path_(std::move(path)),
      onChange_(std::move(onChange)),
      io_(seams.io ? std::move(seams.io) : async::EventLoopGroup::shared().executor()),
      sleep_(seams.sleep ? std::move(seams.sleep) : SleepFunction([io = io_](Duration d) { return sleepOn(io, d); })),
      tasks_(async::mainExecutor())
{
}

// A read still pending keeps its source alive; closing the descriptor ends it.
KubeConfigWatcher::~KubeConfigWatcher() { closeSource(); }

void KubeConfigWatcher::arm()
{
    closeSource();
    const std::int64_t generation = generation_;

    auto source = [&]() -> std::shared_ptr<Source> {
        const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor < 0) {
            // Retried every re-arm delay; say it once (out of inotify instances, typically).
            if (!reportedWatchFailure_)
                sessionLog().error(std::string("Cannot watch the kubeconfig: ") + std::strerror(errno));
            reportedWatchFailure_ = true;
            return nullptr;
        }
        auto opened = std::make_shared<Source>(io_, descriptor);
        if (::inotify_add_watch(descriptor, path_.c_str(), fileEvents) < 0)
            return nullptr;
        struct stat file {};
        if (::stat(path_.c_str(), &file) != 0)
            return nullptr;
        opened->device = file.st_dev;
        opened->inode = file.st_ino;
        // A symlinked kubeconfig: also watch the link, so that pointing it elsewhere is noticed.
        struct stat link {};
        if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            ::inotify_add_watch(descriptor, path_.c_str(), IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW);
        return opened;
    }();

    if (!source) {
        needsNotifyOnRearm_ = true;
        scheduleRearm();
        return;
    }
    source_ = source;
    startReading(source, generation);
    if (needsNotifyOnRearm_) {
        needsNotifyOnRearm_ = false;
        scheduleNotify();
    }
}

void KubeConfigWatcher::cancel()
{
    ++generation_;
    needsNotifyOnRearm_ = false;
    if (debounceTask_) {
        tasks_.cancel(*debounceTask_);
        debounceTask_.reset();
    }
    if (rearmTask_) {
        tasks_.cancel(*rearmTask_);
        rearmTask_.reset();
    }
    closeSource();
}

void KubeConfigWatcher::startReading(const std::shared_ptr<Source>& source, std::int64_t generation)
{
    source->descriptor.async_read_some(
        asio::buffer(source->buffer),
        asio::bind_executor(tasks_.executor(), [weak = weak_from_this(), source, generation](
                                                   const boost::system::error_code& error, std::size_t size) {
            auto self = weak.lock();
            if (!self || self->source_ != source)
                return; // cancelled, re-armed or released meanwhile
            if (error) {
                // The descriptor no longer delivers: treat it like a revoked file and re-arm.
                sessionLog().error("Kubeconfig watch failed: " + error.message());
                self->handleEvent(generation, true);
                return;
            }
            bool gone = false;
            for (std::size_t offset = 0; offset + sizeof(inotify_event) <= size;) {
                inotify_event event;
                std::memcpy(&event, source->buffer.data() + offset, sizeof event);
                gone = gone || (event.mask & goneEvents) != 0;
                offset += sizeof(inotify_event) + event.len;
            }
            self->handleEvent(generation, gone || !source->pathStillNames(self->path_));
            if (self->source_ == source)
                self->startReading(source, generation);
        }));
}

void KubeConfigWatcher::handleEvent(std::int64_t generation, bool pathReplaced)
{
    if (generation != generation_)
        return;
    scheduleNotify();
    if (!pathReplaced)
        return;
    needsNotifyOnRearm_ = true;
    closeSource();
    scheduleRearm();
}

void KubeConfigWatcher::scheduleNotify()
{
    if (debounceTask_)
        return; // the pending call covers this event; its delay is not restarted
    debounceTask_ =
        tasks_.spawn(later(weak_from_this(), sleep_, debounceDelay, &KubeConfigWatcher::debounceTask_,
                           [](KubeConfigWatcher& self) { self.onChange_(); }),
                     "kubeconfig change");
}

void KubeConfigWatcher::scheduleRearm()
{
    if (rearmTask_)
        return;
    rearmTask_ = tasks_.spawn(later(weak_from_this(), sleep_, rearmDelay, &KubeConfigWatcher::rearmTask_,
                                    [](KubeConfigWatcher& self) { self.arm(); }),
                              "kubeconfig re-arm");
}

void KubeConfigWatcher::closeSource()
{
    if (!source_)
        return;
    boost::system::error_code ignored;
    source_->descriptor.close(ignored);
    source_.reset();
}

asio::awaitable<void> KubeConfigWatcher::later(std::weak_ptr<KubeConfigWatcher> watcher, SleepFunction sleep,
                                               Duration delay, TaskSlot slot, void (*step)(KubeConfigWatcher&))
{
    try {
        co_await sleep(delay);
    } catch (const boost::system::system_error&) {
        // An interrupted wait counts as finished; cancellation is checked below.
    }
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        co_return;
    auto self = watcher.lock();
    if (!self)
        co_return;
    ((*self).*slot).reset();
    step(*self);
}

} // namespace dorvane
