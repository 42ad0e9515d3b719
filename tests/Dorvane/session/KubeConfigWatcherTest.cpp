/*
 * Runs KubeConfigWatcher on real files with real change notifications, while its delays follow a
 * clock moved by hand. The watcher gets that clock's sleep function and the fixture's io_context,
 * so its handlers run only while a test drives the loop. A typical test changes the file, drains
 * the loop so that the event is taken in and its delay recorded, then advances the clock and
 * checks the call count. The last test leaves the clock out and uses the watcher's own timers.
 */
#include "Dorvane/session/KubeConfigWatcher.h"

#include "Dorvane/session/KubeConfigEditor.h"
#include "Platform/async/MainExecutor.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <random>
#include <thread>

#include <sys/stat.h>

namespace asio = boost::asio;
namespace fs = std::filesystem;
using dorvane::KubeConfigWatcher;
using namespace std::chrono_literals;
using Duration = KubeConfigWatcher::Duration;

namespace {

// Time that moves only when the test says so. A sleep waits on a timer that never expires by
// itself; advancing past its deadline cancels the timer, which wakes the sleeper.
class ManualClock {
public:
    explicit ManualClock(asio::io_context& io) : io_(io) {}

    KubeConfigWatcher::SleepFunction sleepFunction()
    {
        // The returned function holds a plain pointer to this clock, so the clock must outlive
        // whoever sleeps on it.
        return [this](Duration d) { return sleep(d); };
    }

    // Advances in steps so that each wake-up runs, and what it schedules is seen, before the next.
    void advance(Duration by)
    {
        const Duration target = now_ + by;
        for (;;) {
            drain();
            auto next = earliest();
            if (!next || next->deadline > target)
                break;
            // Time stops at each deadline, so a sleep begun by the woken handler counts from there
            // and not from the target. With delays of 300 and 500 ms pending, advance(800ms) stops
            // at 300 and at 500; a 300 ms delay begun at 500 falls due at 800 and still runs in
            // the same call.
            now_ = next->deadline;
            wakeDue();
        }
        now_ = target;
        drain();
    }

    // The delays still pending, counted from now.
    std::vector<Duration> pending()
    {
        // Sleeps whose coroutine has already gone must not count as pending.
        prune();
        std::vector<Duration> out;
        for (const auto& s : sleepers_)
            out.push_back(s.deadline - now_);
        return out;
    }

    // Runs every handler that is ready, without waiting for anything.
    void drain()
    {
        for (;;) {
            // An io_context that has run out of work stays stopped, and poll() would then return 0
            // at once even with new handlers waiting. The restart makes it usable again.
            io_.restart();
            if (io_.poll() == 0)
                break;
        }
    }

    // Runs the loop until `done` holds; a generous bound keeps a broken test from hanging.
    template <typename Predicate>
    bool runUntil(Predicate done)
    {
        // Real time, not the manual clock: this waits for handlers that another thread posts,
        // which drain() could miss by looking too early.
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            io_.restart();
            io_.run_one_for(20ms);
        }
        drain();
        return true;
    }

private:
    // The deadline is a point on the manual clock, not a length. The weak pointer leaves the
    // timer's lifetime to the sleeping coroutine: if that is destroyed, the entry expires with it.
    struct Sleeper {
        Duration deadline;
        std::weak_ptr<asio::steady_timer> timer;
    };

    asio::awaitable<void> sleep(Duration d)
    {
        auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                          asio::steady_timer::time_point::max());
        sleepers_.push_back({now_ + d, timer});
        co_await timer->async_wait(asio::use_awaitable);
    }

    void prune()
    {
        sleepers_.remove_if([](const Sleeper& s) {
            auto timer = s.timer.lock();
            return !timer || timer->expiry() != asio::steady_timer::time_point::max();
        });
    }

    std::optional<Sleeper> earliest()
    {
        prune();
        std::optional<Sleeper> best;
        for (const auto& s : sleepers_) {
            // With equal deadlines the one recorded first is kept.
            if (!best || s.deadline < best->deadline)
                best = s;
        }
        return best;
    }

    void wakeDue()
    {
        for (auto it = sleepers_.begin(); it != sleepers_.end();) {
            if (it->deadline <= now_) {
                // cancel() only queues the wake-up; the sleeper resumes in the next drain(). The
                // list therefore does not change under this loop, and all sleepers due at the same
                // moment are woken together.
                if (auto timer = it->timer.lock())
                    timer->cancel();
                it = sleepers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    asio::io_context& io_;
    Duration now_{};
    std::list<Sleeper> sleepers_;
};

// Truncates and rewrites the same file, so a watch on it stays valid, in contrast to
// replaceByRename. The stream closes on return.
void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

class KubeConfigWatcherTest : public testing::Test {
protected:
    KubeConfigWatcherTest()
    {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("dorvane-watcher-" + std::to_string(random()));
        fs::create_directories(dir_);
        file_ = dir_ / "config";
    }
    ~KubeConfigWatcherTest() override
    {
        // Null when the test has already released the watcher itself.
        if (watcher_)
            watcher_->cancel();
        watcher_.reset();
        clock_.drain();
        // A read pending on the event-loop group ends with a completion posted here from its
        // thread: wait for it, so that it does not arrive after this loop has gone.
        io_.restart();
        // Ten seconds is the upper bound; the call returns as soon as no work is left.
        io_.run_for(10s);
        fs::remove_all(dir_);
    }

    void watch(const fs::path& path)
    {
        // Cancelling and arming again gives each test a freshly armed watcher, whatever create()
        // has begun. The drain lets it settle before the test touches the file.
        watcher_ = KubeConfigWatcher::create(path, [this] { ++changes_; }, {clock_.sleepFunction(), io_.get_executor()});
        watcher_->cancel();
        watcher_->arm();
        clock_.drain();
    }

    bool rearmPending()
    {
        auto pending = clock_.pending();
        // Compares the full remaining time, so this holds only until the clock moves on from the
        // moment the re-arm delay began.
        return std::find(pending.begin(), pending.end(), KubeConfigWatcher::rearmDelay) != pending.end();
    }

    // Replaces `target` the way editors and the context removal do: a new file renamed over it.
    void replaceByRename(const fs::path& target, const std::string& text)
    {
        // The temporary file lies in the same directory, so the rename stays within one file
        // system and replaces the target in one step.
        const fs::path temporary = target.parent_path() / ".config.tmp";
        writeFile(temporary, text);
        fs::rename(temporary, target);
    }

    // Members are destroyed in reverse order: the watcher goes before the clock it sleeps on, and
    // the loop goes last.
    asio::io_context io_;
    dorvane::async::ScopedMainExecutor mainExecutor_{io_.get_executor()};
    ManualClock clock_{io_};
    fs::path dir_;
    fs::path file_;
    std::shared_ptr<KubeConfigWatcher> watcher_;
    int changes_ = 0;
};

} // namespace

TEST_F(KubeConfigWatcherTest, WritesWithinTheDebounceBecomeOneCallTimedFromTheFirst)
{
    writeFile(file_, "a");
    watch(file_);
    ASSERT_TRUE(watcher_->isArmed());

    writeFile(file_, "b");
    clock_.drain();
    // The first write opens the window at 0 and the second, at 200 ms, does not extend it: the
    // single call comes at 300 ms.
    clock_.advance(200ms);
    writeFile(file_, "c");
    clock_.drain();
    EXPECT_EQ(changes_, 0);
    clock_.advance(100ms);
    EXPECT_EQ(changes_, 1);
    clock_.advance(5s);
    EXPECT_EQ(changes_, 1);

    writeFile(file_, "d"); // after the call: a new window
    clock_.drain();
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 2);
}

TEST_F(KubeConfigWatcherTest, APermissionChangeAloneIsOneChange)
{
    writeFile(file_, "a");
    watch(file_);
    // The content stays the same; the change of mode alone must trigger the call.
    fs::permissions(file_, fs::perms::owner_read);
    clock_.drain();
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 1);
    EXPECT_TRUE(watcher_->isArmed());
}

TEST_F(KubeConfigWatcherTest, AFileRenamedOverThePathIsReportedThenFollowed)
{
    writeFile(file_, "a");
    watch(file_);
    replaceByRename(file_, "b");
    // The old file's watch ends with the rename, and the path is tried again only after the re-arm
    // delay.
    ASSERT_TRUE(clock_.runUntil([&] { return rearmPending(); }));
    EXPECT_FALSE(watcher_->isArmed());

    clock_.advance(300ms);
    EXPECT_EQ(changes_, 1);
    clock_.advance(200ms); // re-armed on the new file, 0.5 s after the event
    EXPECT_TRUE(watcher_->isArmed());
    EXPECT_EQ(changes_, 1);
    // Re-arming opens a debounce window of its own, since the new file may have changed unseen in
    // the meantime. The second call thus comes at 500 + 300 = 800 ms without another write.
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 2);

    writeFile(file_, "c"); // an in-place edit of the new file is seen
    clock_.drain();
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 3);
}

TEST_F(KubeConfigWatcherTest, ADeletedFileIsRetriedQuietlyUntilItComesBack)
{
    writeFile(file_, "a");
    watch(file_);
    fs::remove(file_);
    ASSERT_TRUE(clock_.runUntil([&] { return rearmPending(); }));
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 1);
    // The clock now stands 300 + 5200 = 5500 ms after the removal, a multiple of the 500 ms delay.
    // The next delay has just begun at full length, which rearmPending() needs.
    clock_.advance(5200ms); // ten retries, the last just now
    EXPECT_EQ(changes_, 1);
    EXPECT_TRUE(rearmPending());

    writeFile(file_, "back");
    clock_.advance(500ms);
    EXPECT_TRUE(watcher_->isArmed());
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 2);
}

TEST_F(KubeConfigWatcherTest, AFileMissingAtFirstIsReportedOnceItCanBeWatched)
{
    watch(file_);
    EXPECT_FALSE(watcher_->isArmed());
    // Failed attempts are not reported; the first call needs a file that can be watched.
    clock_.advance(3s);
    EXPECT_EQ(changes_, 0);

    writeFile(file_, "new");
    clock_.advance(500ms);
    EXPECT_TRUE(watcher_->isArmed());
    EXPECT_EQ(changes_, 0);
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 1);
}

TEST_F(KubeConfigWatcherTest, CancelDropsAPendingCallAndQueuedEvents)
{
    writeFile(file_, "a");
    watch(file_);
    writeFile(file_, "b");
    clock_.drain();
    watcher_->cancel();
    clock_.advance(1s);
    EXPECT_EQ(changes_, 0);

    writeFile(file_, "c"); // queued in the kernel for no one
    watcher_->arm();
    // An explicit arm() reports nothing by itself, unlike the re-arm after a lost file, and the
    // write made while cancelled is not delivered late.
    clock_.advance(1s);
    EXPECT_EQ(changes_, 0);
    writeFile(file_, "d");
    clock_.drain();
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 1);
}

TEST_F(KubeConfigWatcherTest, PendingWorkAfterTheWatcherIsReleasedDoesNothing)
{
    writeFile(file_, "a");
    watch(file_);
    fs::remove(file_);
    ASSERT_TRUE(clock_.runUntil([&] { return rearmPending(); }));
    // There is no cancel() here: dropping the last reference held by the test must be enough to
    // silence both delays.
    watcher_.reset(); // released with a debounce and a re-arm pending
    clock_.advance(2s);
    EXPECT_EQ(changes_, 0);
}

TEST_F(KubeConfigWatcherTest, FollowsASymlinkedFileItsReplacedTargetAndARepointedLink)
{
    const fs::path target = dir_ / "real-config";
    const fs::path link = dir_ / "link-config";
    writeFile(target, "a");
    fs::create_symlink(target, link);
    watch(link);

    writeFile(target, "b"); // in place, through the link's target
    clock_.drain();
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 1);

    replaceByRename(target, "c"); // the target replaced by rename
    ASSERT_TRUE(clock_.runUntil([&] { return rearmPending(); }));
    // Covers two calls, as for a plain file: the rename is reported at 300 ms, and the re-arm at
    // 500 ms is reported at 800.
    clock_.advance(800ms);
    EXPECT_EQ(changes_, 3);
    writeFile(target, "d");
    clock_.drain();
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 4);

    // The link pointed at another file, atomically.
    const fs::path other = dir_ / "other-config";
    writeFile(other, "e");
    const fs::path newLink = dir_ / ".link.tmp";
    fs::create_symlink(other, newLink);
    // rename() acts on the link itself and does not follow it, so real-config stays untouched and
    // only the path's destination changes.
    fs::rename(newLink, link);
    ASSERT_TRUE(clock_.runUntil([&] { return rearmPending(); }));
    clock_.advance(800ms);
    EXPECT_EQ(changes_, 6);
    writeFile(other, "f");
    clock_.drain();
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 7);
}

TEST_F(KubeConfigWatcherTest, AContextRemovalThroughASymlinkIsSeenAndTheNewFileWatched)
{
    const fs::path target = dir_ / "real-config";
    writeFile(target, "contexts:\n- name: a\n  context: {cluster: c, user: u}\n- name: b\n"
                      "  context: {cluster: c, user: u}\n");
    fs::create_symlink(target, file_);
    watch(file_);

    // The removal is made through the link, yet it is the target that gets replaced. The link must
    // still be a link afterwards, and the watcher must have moved on to the new target.
    dorvane::KubeConfigEditor::removeContext("a", file_);
    ASSERT_TRUE(clock_.runUntil([&] { return rearmPending(); }));
    clock_.advance(800ms);
    EXPECT_EQ(changes_, 2);
    EXPECT_TRUE(watcher_->isArmed());
    EXPECT_TRUE(fs::is_symlink(file_));

    writeFile(target, "contexts: []\n");
    clock_.drain();
    clock_.advance(300ms);
    EXPECT_EQ(changes_, 3);
}

TEST_F(KubeConfigWatcherTest, WithItsOwnTimersAndTheEventLoopGroupItReportsOnTheMainThread)
{
    writeFile(file_, "a");
    const auto mainThread = std::this_thread::get_id();
    std::thread::id calledOn;
    // The callback refers to a local, while the watcher lives on in the fixture. That holds
    // because the fixture's destructor cancels the watcher before it runs the loop again.
    watcher_ = KubeConfigWatcher::create(file_, [&] {
        ++changes_;
        calledOn = std::this_thread::get_id();
    });
    watcher_->cancel();
    watcher_->arm();
    replaceByRename(file_, "b");
    ASSERT_TRUE(clock_.runUntil([&] { return changes_ == 2; })); // the change, then the re-armed file
    EXPECT_EQ(calledOn, mainThread);
    EXPECT_TRUE(watcher_->isArmed());
}
