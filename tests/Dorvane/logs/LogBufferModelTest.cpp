// The buffer model on a test loop standing in for the main thread.
#include "Dorvane/logs/LogBufferModel.h"

#include "Platform/async/MainExecutor.h"
#include "tests/Dorvane/TestLoop.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

using namespace dorvane::logs;
using dorvane::testing::runFor;
using dorvane::testing::runUntil;

namespace {

// Context and pod are fixed, so two sources built from equal arguments describe the same capture,
// while other containers make it a different source to the model.
LogSource sourceOf(std::vector<std::string> containers, bool previous = false)
{
    return LogSource{"ctx", std::nullopt, "ns/web", std::move(containers), previous, false, std::nullopt};
}

// Drives one model on a local loop. Members are destroyed in reverse order: counting disconnects
// before publications and model go, and main goes before the io context whose executor it holds.
class LogBufferModelTest : public ::testing::Test {
protected:
    boost::asio::io_context io;
    dorvane::async::ScopedMainExecutor main{io.get_executor()};
    std::shared_ptr<LogBufferModel> model = LogBufferModel::create();
    int publications = 0;
    boost::signals2::scoped_connection counting =
        model->linesChanged.connect([this](const LogBufferModel::LinesChange&) { ++publications; });

    // Only queues the records. They show up in lines() after flushPending, finish or the model's
    // own delay, so a test can look at both sides of that step. The token is passed as given,
    // which lets a test send a stale one.
    void add(std::uint64_t token, std::vector<std::string> texts, std::optional<std::string> container = std::nullopt)
    {
        for (auto& text : texts)
            model->enqueue(LogRecord::make(container, std::move(text)), token);
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& line : model->lines())
            out.push_back(line.text);
        return out;
    }
};

} // namespace

// Two batches 40 ms apart must share one publication, so the first pending line arms the delay and
// later ones join it.
TEST_F(LogBufferModelTest, PublishesABurstOnceAfterTheDelay)
{
    auto token = model->begin(sourceOf({"app"}), false);
    // Reset after begin, so that only publications caused by the lines are counted.
    publications = 0;
    add(token, {"one", "two"});
    EXPECT_TRUE(model->lines().empty());
    // Shorter than the publication delay: the loop runs, yet nothing may appear.
    runFor(io, std::chrono::milliseconds(40));
    add(token, {"three"});
    EXPECT_TRUE(model->lines().empty());
    ASSERT_TRUE(runUntil(io, [&] { return model->lines().size() == 3; }));
    // Gives a second publication time to happen, so that the count of 1 below means something.
    runFor(io, std::chrono::milliseconds(200));
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(model->lines().front().id, 1);
}

// Checks both limits on the history, 10000 lines and historyBytes, each at its exact value and
// then one step beyond.
TEST_F(LogBufferModelTest, HistoryBoundsEvictTheOldestFirst)
{
    auto token = model->begin(sourceOf({"app"}), false);
    for (int i = 0; i < 10000; ++i)
        model->enqueue(LogRecord::make(std::nullopt, "l" + std::to_string(i)), token);
    model->flushPending(token);
    EXPECT_EQ(model->lines().size(), 10000u);
    EXPECT_EQ(model->historyEvictions(), 0);
    add(token, {"newest"});
    model->flushPending(token);
    EXPECT_EQ(model->lines().size(), 10000u);
    EXPECT_EQ(model->historyEvictions(), 1);
    EXPECT_EQ(model->lines().front().text, "l1");

    // Exactly 8 MiB stays whole; one byte more pushes lines out until the sum fits again.
    model->clear();
    // Each line of 1 MiB is flushed by itself, so the pending buffer never has to hold more than
    // one of them. Loss there would spoil the exact sum of 8 x 1048576 = 8388608.
    for (int i = 0; i < 8; ++i) {
        model->enqueue(LogRecord::make(std::nullopt, std::string(1048576, char('a' + i))), token);
        model->flushPending(token);
    }
    EXPECT_EQ(model->retainedBytes(), LogBufferModel::historyBytes);
    EXPECT_EQ(model->lines().size(), 8u);
    add(token, {"!"});
    model->flushPending(token);
    EXPECT_EQ(model->lines().size(), 8u);
    // The sum of 8388609 is one byte too many, so the whole first line goes: 8388608 - 1048576 + 1
    // = 7340033 bytes, in seven large lines and the short one.
    EXPECT_EQ(model->retainedBytes(), LogBufferModel::historyBytes - 1048576 + 1);
    // One again, not two: clear() started the count anew and did not count the lines it removed
    // itself.
    EXPECT_EQ(model->historyEvictions(), 1);
    EXPECT_EQ(model->ingressLoss(), 0); // evictions are not losses
}

// Whether begin keeps the history depends on both arguments: it stays only for the same source
// begun paused. Beginning unpaused empties it, even for an equal source.
TEST_F(LogBufferModelTest, PausingKeepsTheCaptureAndResumingStartsAfresh)
{
    const auto source = sourceOf({"a", "b"});
    auto token = model->begin(source, false);
    add(token, {"x", "y"}, "a");
    model->setState(LogConnectionState::streaming(), "a", token);
    model->setState(LogConnectionState::failed("broken"), "b", token);
    // finish publishes what is still pending, so the two lines are there without a flush or a run
    // of the loop.
    model->finish(token);
    ASSERT_EQ(model->lines().size(), 2u);

    token = model->begin(source, true);
    EXPECT_EQ(model->lines().size(), 2u);
    // Pausing replaces the streaming state but leaves a failure in place, so the reason for it
    // stays readable. The summary still says paused.
    EXPECT_EQ(model->containerStates().at("a"), LogConnectionState::paused());
    EXPECT_EQ(model->containerStates().at("b"), LogConnectionState::failed("broken"));
    EXPECT_EQ(model->connectionSummary(), LogConnectionState::paused());
    model->finish(token);

    token = model->begin(source, false);
    EXPECT_TRUE(model->lines().empty());
    add(token, {"z"}, "a");
    model->flushPending(token);
    // x and y took ids 1 and 2, so z gets 3 although the history was emptied in between.
    EXPECT_EQ(model->lines().front().id, 3); // ids go on rising

    // Another source begun paused starts empty too.
    model->begin(sourceOf({"a"}), true);
    EXPECT_TRUE(model->lines().empty());
}

// Every begin hands out a new token and retires the one before, even for an equal source. Calls
// that carry the old token must change neither lines, losses nor states.
TEST_F(LogBufferModelTest, StaleTokensAreIgnored)
{
    auto old = model->begin(sourceOf({"app"}), false);
    auto token = model->begin(sourceOf({"app"}), false);
    add(old, {"late"});
    model->setState(LogConnectionState::ended(), "app", old);
    model->flushPending(old);
    model->recordIngressLoss(5, old);
    EXPECT_TRUE(model->lines().empty());
    EXPECT_EQ(model->ingressLoss(), 0);
    EXPECT_EQ(model->containerStates().at("app"), LogConnectionState::connecting());
    // A valid token is not enough: a container that the source does not name gets no entry.
    model->setState(LogConnectionState::ended(), "elsewhere", token);
    EXPECT_FALSE(model->containerStates().contains("elsewhere"));
    // finish retires its own token too, so a late record is dropped.
    model->finish(token);
    add(token, {"after finish"});
    EXPECT_TRUE(model->lines().empty());
}

TEST_F(LogBufferModelTest, LossesGoToTheirContainers)
{
    auto token = model->begin(sourceOf({"app", "sidecar"}), false);
    // A record without a container lost in the pending buffer counts for the first container.
    model->enqueue(LogRecord::make(std::nullopt, std::string(1048577, 'x')), token);
    // The record is one byte over 1048576, so it is lost before it reaches the history and counts
    // as ingress loss, not as an eviction.
    model->flushPending(token);
    EXPECT_EQ(model->ingressLoss(), 1);
    EXPECT_EQ(model->containerLosses(), (std::map<std::string, std::int64_t>{{"app", 1}}));
    // The total takes all 4 lost lines, 1 + 4 = 5, but "gone" is not in the source and gets no
    // entry. The losses by container may therefore add up to less than the total.
    model->recordLosses(4, {{"sidecar", 1}, {"gone", 3}}, token);
    EXPECT_EQ(model->ingressLoss(), 5);
    EXPECT_EQ(model->containerLosses(), (std::map<std::string, std::int64_t>{{"app", 1}, {"sidecar", 1}}));
    model->setFollowing(false);
    model->recordIngressLoss(2, token);
    // Just the 2 lines lost after following was turned off; the earlier 5 were not unread.
    EXPECT_EQ(model->unread(), 2); // lost lines count as unread too
}

// One summary stands for all containers. The steps show the precedence: loading goes before
// connecting, connecting before completed, and failed before completed.
TEST_F(LogBufferModelTest, SummaryOfTheContainerStates)
{
    using State = LogConnectionState;
    // A model that was never begun already reports connecting.
    EXPECT_EQ(model->connectionSummary(), State::connecting());
    auto token = model->begin(sourceOf({"a", "b"}, true), false);
    model->setState(State::loadingSnapshot(), "a", token);
    EXPECT_EQ(model->connectionSummary(), State::loadingSnapshot());
    // The source asks for the previous container's log, so the end of a stream is stored as a
    // completed snapshot instead of as ended.
    model->setState(State::ended(), "a", token);
    EXPECT_EQ(model->containerStates().at("a"), State::completedSnapshot());
    EXPECT_EQ(model->connectionSummary(), State::connecting()); // b has not answered
    model->setState(State::failed("HTTP 400: previous terminated container"), "b", token);
    EXPECT_EQ(model->connectionSummary(), State::failed("HTTP 400: previous terminated container"));
    // A failure is not final: the next state for b replaces it, and the summary follows.
    model->setState(State::ended(), "b", token);
    EXPECT_EQ(model->connectionSummary(), State::completedSnapshot());
}

// Matches are line ids, not positions. The argument of stepMatch is true for backward and false
// for forward.
TEST_F(LogBufferModelTest, FindMatchesStepsAndWraps)
{
    auto token = model->begin(sourceOf({"app"}), false);
    add(token, {"Error", "ERR", "fine", "an err again"});
    model->flushPending(token);
    model->setQuery("err");
    EXPECT_EQ(model->matches(), (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_FALSE(model->selectedMatch());
    // With nothing selected, a step forward takes the first match. Stepping also stops following,
    // so new lines do not pull the view away from the match.
    EXPECT_EQ(model->stepMatch(false), 1);
    EXPECT_FALSE(model->following());
    EXPECT_EQ(model->stepMatch(true), 4); // wraps backward
    EXPECT_EQ(model->stepMatch(false), 1); // and forward
    // Setting the same query again must not drop the selection.
    model->setQuery("err");
    EXPECT_EQ(model->selectedMatch(), 1);

    // New lines are searched as they come; a non-ASCII query folds case too.
    add(token, {"ÉCHEC ERR"});
    model->flushPending(token);
    EXPECT_EQ(model->matches().back(), 5);
    model->setQuery("échec");
    EXPECT_EQ(model->matches(), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(model->selectedMatch(), 5); // the anchor carried over to the first match after it

    model->setQuery("nothing like it");
    EXPECT_TRUE(model->matches().empty());
    EXPECT_FALSE(model->stepMatch(false));
}

// When the selected line leaves the history, its id stays behind as the anchor and a flag tells
// that the selection was evicted, until the next step selects another match.
TEST_F(LogBufferModelTest, AnEvictedSelectionLeavesAnAnchor)
{
    auto token = model->begin(sourceOf({"app"}), false);
    add(token, {"match first", "other"});
    model->flushPending(token);
    model->setQuery("match");
    ASSERT_EQ(model->stepMatch(false), 1);
    // Ids 1 and 2 are taken, so these get 3 to 10002. The limit of 10000 evicts 1 and 2, and the
    // one match left is id 5003.
    for (int i = 0; i < 10000; ++i)
        model->enqueue(LogRecord::make(std::nullopt, i == 5000 ? "match later" : "filler"), token);
    model->flushPending(token);
    EXPECT_FALSE(model->selectedMatch());
    EXPECT_TRUE(model->selectedMatchEvicted());
    EXPECT_EQ(model->findAnchor(), 1);
    EXPECT_EQ(model->matches().size(), 1u);
    EXPECT_EQ(model->stepMatch(false), model->matches().front()); // the oldest retained match
    EXPECT_FALSE(model->selectedMatchEvicted());
}

// Lines that arrive while following is off count as unread. Jumping to the latest turns following
// on and sets the count to zero.
TEST_F(LogBufferModelTest, FollowingAndUnread)
{
    auto token = model->begin(sourceOf({"app"}), false);
    model->setFollowing(false);
    add(token, {"a", "b"});
    model->flushPending(token);
    EXPECT_EQ(model->unread(), 2);
    model->jumpToLatest();
    EXPECT_TRUE(model->following());
    EXPECT_EQ(model->unread(), 0);
    model->clear();
    EXPECT_TRUE(model->lines().empty());
    add(token, {"c"});
    model->flushPending(token);
    // clear() does not restart the ids: a and b had 1 and 2.
    EXPECT_EQ(model->lines().front().id, 3);
    EXPECT_TRUE(model->lines(sourceOf({"other"})).empty()); // never shown under another source
}
