// The viewer's state rules: the container choice, the stream key that restarts a capture, the
// control labels and the export file name.
#include "Dorvane/logs/LogSurfaceModel.h"

#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/TestLoop.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <ctime>

using namespace dorvane::logs;
using Since = LogSurfaceModel::SinceWindow;

namespace {

// Holds what each model test needs, in the order it must be built: the loop first, then the
// executor scope made from it, then the model. Members are destroyed in reverse, so the model goes
// while its executor and loop still exist.
class LogSurfaceModelTest : public ::testing::Test {
protected:
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    // The names are given out of alphabetical order on purpose: the first one given becomes the
    // choice, while the merged source lists them sorted.
    std::shared_ptr<LogSurfaceModel> surface = LogSurfaceModel::create("web-0", "shop", {"b", "a", "init"});
};

} // namespace

// Each call to setContainerNames must leave a choice that fits the new names. A choice that is no
// longer among them gives way to the first name, and an empty list leaves an empty choice.
TEST_F(LogSurfaceModelTest, StartsOnTheFirstContainerAndKeepsTheChoiceValid)
{
    EXPECT_EQ(surface->container(), "b");
    surface->setContainer(std::string(LogSurfaceModel::allContainers));
    EXPECT_EQ(surface->currentSource().containers, (std::vector<std::string>{"a", "b", "init"}));
    // With one name left there is nothing to merge, so the all-containers choice falls back to
    // that name.
    surface->setContainerNames({"solo"});
    EXPECT_EQ(surface->container(), "solo");
    surface->setContainerNames({"x", "y"});
    EXPECT_EQ(surface->container(), "x");
    surface->setContainerNames({});
    EXPECT_EQ(surface->container(), "");
    EXPECT_TRUE(surface->pickerEntries().empty());
    // Two names give three entries, as the merged choice is put in front of them. A single name
    // gives one entry, without the merged choice.
    surface->setContainerNames({"x", "y"});
    auto entries = surface->pickerEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].title, "All containers");
    EXPECT_TRUE(entries[0].dividerAfter);
    surface->setContainerNames({"x"});
    EXPECT_EQ(surface->pickerEntries().size(), 1u);
}

TEST_F(LogSurfaceModelTest, OnlyStreamKeyChangesRestartStreaming)
{
    // Becoming visible starts the first run, so the steps below count from 1.
    surface->setVisible(true);
    EXPECT_EQ(surface->streamRuns(), 1);
    struct Step {
        const char* name;
        std::function<void()> change;
        bool restarts;
    };
    // The steps share one model and their order matters: each starts from the state the earlier
    // ones left. The first reload meets a paused capture and the second does not, yet either one
    // restarts exactly once.
    const Step steps[] = {
        {"wrap", [&] { surface->setWrap(false); }, false},
        {"highlight", [&] { surface->setHighlight(false); }, false},
        {"find", [&] { surface->editFindQuery("x"); }, false},
        {"since", [&] { surface->setSince(Since::h6); }, true},
        {"timestamps", [&] { surface->setTimestamps(true); }, true},
        {"previous", [&] { surface->setPrevious(true); }, true},
        {"container", [&] { surface->setContainer("a"); }, true},
        {"pause", [&] { surface->setPaused(true); }, true},
        {"reload", [&] { surface->reloadLatestTail(); }, true},
        {"reload again", [&] { surface->reloadLatestTail(); }, true},
        {"another pod", [&] { surface->setPod("web-1", "shop"); }, true},
    };
    for (const auto& step : steps) {
        // Taken anew for each step, so a change that restarted the stream twice would fail as well
        // as one that did not restart it.
        const auto before = surface->streamRuns();
        step.change();
        EXPECT_EQ(surface->streamRuns() - before, step.restarts ? 1 : 0) << step.name;
    }
    // Six hours are 6 × 3600 = 21600 seconds. The window was set before the pod changed, so it
    // outlives a change of pod.
    EXPECT_EQ(surface->currentSource().sinceSeconds, 21600);
    EXPECT_FALSE(surface->previous()); // another pod leaves previous-instance mode
    surface->setVisible(false);
    surface->setSince(Since::all);
    // The whole log has no seconds value at all, rather than a zero.
    EXPECT_FALSE(surface->currentSource().sinceSeconds);
    // The loop has not been turned before this point, so the run counts above change within the
    // setter calls themselves.
    dorvane::testing::drain(io);
}

// Reload does one of two things. When paused it lifts the pause and leaves the generation alone;
// otherwise it raises the generation, which is then the one thing that differs from the run
// before.
TEST_F(LogSurfaceModelTest, ReloadWhilePausedOnlyUnpauses)
{
    surface->setPaused(true);
    EXPECT_EQ(surface->pauseTitle(), "Reload latest tail");
    EXPECT_EQ(surface->pauseSymbol(), "play.fill");
    surface->reloadLatestTail();
    EXPECT_FALSE(surface->paused());
    EXPECT_EQ(surface->generation(), 0);
    surface->reloadLatestTail();
    EXPECT_EQ(surface->generation(), 1);
    EXPECT_EQ(surface->pauseTitle(), "Pause");

    // In previous-instance mode the pause flag may be set, but the button is disabled and the
    // reading status does not report it.
    surface->setPrevious(true);
    surface->setPaused(true);
    EXPECT_FALSE(surface->pauseEnabled());
    EXPECT_FALSE(surface->readingStatus().paused); // the previous instance ignores the pause
    EXPECT_EQ(surface->optionsTitle(), "Log options \u00B7 previous instance");
}

TEST_F(LogSurfaceModelTest, LabelsAndTheExportName)
{
    // The unlimited window shows the bare word, because its button then names the option and not a
    // value.
    const std::pair<Since, const char*> labels[] = {{Since::all, "Since"}, {Since::m5, "5m"}, {Since::m15, "15m"},
                                                    {Since::h1, "1h"},     {Since::h6, "6h"}, {Since::h24, "24h"}};
    for (auto [window, label] : labels) {
        surface->setSince(window);
        EXPECT_EQ(surface->sinceLabel(), label);
    }
    EXPECT_EQ(LogSurfaceModel::sinceTitle(Since::h1), "Last hour");
    // Seconds map back to a window only on an exact match: 900 is 15 × 60, while 60 belongs to no
    // window and gives an empty result.
    EXPECT_EQ(LogSurfaceModel::sinceWindow(900), Since::m15);
    EXPECT_FALSE(LogSurfaceModel::sinceWindow(60));

    std::tm moment{};
    // std::tm counts years from 1900 and months from 0, so these fields mean 5 January 2026,
    // 09:30:12.
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 0;
    moment.tm_mday = 5;
    moment.tm_hour = 9;
    moment.tm_min = 30;
    moment.tm_sec = 12;
    // A negative value lets mktime find out whether daylight saving applies, so the hour stays 9
    // in whatever zone the test runs.
    moment.tm_isdst = -1;
    const auto now = std::chrono::system_clock::from_time_t(std::mktime(&moment)); // local time
    // The name is pod, container and local time joined by underscores. The merged choice writes
    // "all" in the middle, and without containers that part is left out together with its
    // underscore.
    EXPECT_EQ(surface->exportFileName(now), "web-0_b_20260105-093012.log");
    surface->setContainer(std::string(LogSurfaceModel::allContainers));
    EXPECT_EQ(surface->exportFileName(now), "web-0_all_20260105-093012.log");
    surface->setContainerNames({});
    EXPECT_EQ(surface->exportFileName(now), "web-0_20260105-093012.log");
    // A name from the server cannot lead the proposed file into another folder.
    surface->setPod("../../etc/x", "shop");
    // The first dot and every slash become underscores while the later dots stay: "../../etc/x"
    // turns into "_._.._etc_x". No separator is left, so the result is one plain file name.
    EXPECT_EQ(surface->exportFileName(now), "_._.._etc_x_20260105-093012.log");
}

// The writer is replaced by one that throws on its first call and records the later ones, so the
// failure and the retry can be told apart by the call count.
TEST(LogExportModelTest, AFailedSaveKeepsItsSnapshotForRetry)
{
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    int calls = 0;
    std::vector<std::pair<std::string, std::string>> written;
    auto model = LogExportModel::create([&](std::string text, std::filesystem::path location) {
        // The inner lambda captures nothing and takes everything as parameters. Its frame keeps
        // the parameters, while captures would live in the temporary lambda object, which is gone
        // by the time the coroutine resumes.
        return [](int& calls, auto& written, std::string text, std::filesystem::path location) -> boost::asio::awaitable<void> {
            if (++calls == 1)
                throw std::runtime_error("No space left on device");
            written.emplace_back(text, location.string());
            co_return;
        }(calls, written, std::move(text), std::move(location));
    });
    model->save(LogExportSnapshot::withText("a\n"), "/tmp/x/web_all.log");
    model->save(LogExportSnapshot::withText("ignored\n"), "/tmp/x/other.log"); // while the first is under way
    // Waiting for a call as well as for the end of saving keeps the condition from passing before
    // the writer has run.
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return calls >= 1 && !model->saving(); }));
    // The second save was neither run nor queued: one call was made, and the name shown is still
    // that of the first file.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(model->error(), "No space left on device");
    EXPECT_EQ(model->fileName(), "web_all.log");
    ASSERT_TRUE(model->failed());
    // Retry takes no arguments. It writes the text and location kept from the failed save, hence
    // "a\n" and web_all.log below.
    model->retry();
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return calls == 2 && !model->saving(); }));
    EXPECT_EQ(written, (std::vector<std::pair<std::string, std::string>>{{"a\n", "/tmp/x/web_all.log"}}));
    EXPECT_FALSE(model->failed());
    EXPECT_FALSE(model->error());
}

TEST(LogExportModelTest, TheFileWriterReplacesAFileWhole)
{
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    // The process id keeps test runs that share the temporary folder apart.
    const auto folder = std::filesystem::temp_directory_path() / ("dorvane-logs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "web.log";
    {
        // The stream lives in its own block so that it is closed, and its text on file, before the
        // save begins. The old text is the longer one, so a writer that only wrote over its start
        // would leave a tail behind.
        std::ofstream old(file);
        old << "an older and much longer text than the new one\n";
    }
    auto model = LogExportModel::create();
    model->save(LogExportSnapshot::withText("[app] new\n"), file);
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return !model->saving() && model->fileName() == "web.log"; }));
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "[app] new\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1); // no temporary left
    // This save only has to come to an end; its outcome is not checked.
    model->save(LogExportSnapshot::withText("x\n"), folder / "missing-parent" / "deeper" / ".." / "y.log");
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return !model->saving(); }));
    std::filesystem::remove_all(folder);
}
