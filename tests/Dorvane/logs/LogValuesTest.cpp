// The values and bounded containers the log viewer's parts hand to each other.
#include "Dorvane/logs/BoundedLogMailbox.h"
#include "Dorvane/logs/BufferedLogLine.h"
#include "Dorvane/logs/LogExportSnapshot.h"
#include "Dorvane/logs/LogLevel.h"
#include "Dorvane/logs/LogReadingStatus.h"
#include "Dorvane/logs/LogRecordBuffer.h"
#include "Dorvane/logs/LogSource.h"
#include "Dorvane/logs/LogStreamMerge.h"
#include "tests/Dorvane/TestLoop.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace dorvane::logs;

// Keywords match as substrings, in upper case only, and an error keyword beats a warning wherever
// the two stand. "WARN first, then ERROR" is therefore an error, and "ERRORS" counts although the
// word goes on.
TEST(LogLevelTest, KeywordsAreUpperCaseAndErrorsWin)
{
    struct Case {
        const char* text;
        LogLevel level;
    };
    // The texts that stop one letter short, such as "ends in FATA", check the end of the input: a
    // keyword cut off there must not match.
    const Case cases[] = {
        {"ERR", LogLevel::normal},
        {"ERRO", LogLevel::error},
        {"WARN", LogLevel::warning},
        {"a line with ERRORS inside", LogLevel::error},
        {"WARN first, then ERROR", LogLevel::error},
        {"WARNING: disk", LogLevel::warning},
        {"ends in FATA", LogLevel::normal},
        {"ends in PANI", LogLevel::normal},
        {"xFATAL", LogLevel::error},
        {"ends in PANIC", LogLevel::error},
        {"error and warn in lower case", LogLevel::normal},
        {"", LogLevel::normal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectLogLevel(c.text), c.level) << c.text;
}

// A text of up to 8,192 bytes has no preview. One byte more gives a preview of at most 2,048
// bytes, shortened further when that cut would fall inside a UTF-8 character.
TEST(LogRecordTest, PreviewOnlyPastTheThresholdAndNeverSplitsACharacter)
{
    EXPECT_FALSE(LogRecord::make(std::nullopt, std::string(8192, 'a')).preview);
    auto long8193 = LogRecord::make(std::nullopt, std::string(8193, 'a'));
    ASSERT_TRUE(long8193.preview);
    EXPECT_EQ(long8193.preview->size(), 2048u);

    // "é" is two bytes: placed so that byte 2,048 is its second byte, the preview stops before it.
    std::string text(2047, 'a');
    // The 2,047 letters and the first byte of this character fill 2,048 bytes. A plain cut would
    // keep half of it, so the preview ends at 2,047.
    text += "\xC3\xA9";
    text += std::string(9000, 'b');
    auto cut = LogRecord::make(std::nullopt, text);
    ASSERT_TRUE(cut.preview);
    EXPECT_EQ(*cut.preview, std::string(2047, 'a'));

    // A four-byte character over the boundary: three bytes back.
    std::string emoji(2045, 'a');
    // The character takes offsets 2045 to 2048, so a cut at 2,048 would keep three of its four
    // bytes.
    emoji += "\xF0\x9F\x98\x80";
    emoji += std::string(9000, 'c');
    EXPECT_EQ(LogRecord::make(std::nullopt, emoji).preview->size(), 2045u);
}

TEST(LogRecordTest, WeightCountsTheContainerName)
{
    // Three bytes of name and two of text make 5. Without a container only the text counts.
    EXPECT_EQ(LogRecord::make(std::string("web"), "ok").byteCount, 5);
    EXPECT_EQ(LogRecord::make(std::nullopt, "ok").byteCount, 2);
    // Columns count characters and not bytes: these three bytes take two columns.
    EXPECT_EQ(LogRecord::make(std::nullopt, "h\xC3\xA9").columns, 2);
    EXPECT_EQ(BufferedLogLine(7, std::string("web"), "ERROR x").level, LogLevel::error);
}

// Two bounds work together, 1,048,576 bytes and 10,000 records. Whichever is passed first pushes
// out the oldest records, and each loss is counted under its container, with an empty name for
// records that have none.
TEST(LogRecordBufferTest, BoundsPushOutTheOldestAndCountThemPerContainer)
{
    LogRecordBuffer ring;
    ring.append(LogRecord::make(std::nullopt, std::string(1048576, 'x'))); // exactly the bound: kept
    EXPECT_EQ(ring.count(), 1);
    // A record that could not fit even in an empty buffer is dropped itself. The one already held
    // stays, as pushing it out would gain nothing.
    ring.append(LogRecord::make(std::nullopt, std::string(1048577, 'x'))); // alone over the bound: lost
    EXPECT_EQ(ring.count(), 1);
    // Name and text weigh two bytes, which takes the full buffer over its bound, so the older
    // record has to go.
    ring.append(LogRecord::make(std::string("a"), "b")); // pushes the big one out
    auto drained = ring.drain();
    ASSERT_EQ(drained.records.size(), 1u);
    EXPECT_EQ(drained.records[0].text, "b");
    // One record was refused for its size and one was pushed out. Neither had a container, so both
    // are counted under the empty name.
    EXPECT_EQ(drained.dropped, 2);
    EXPECT_EQ(drained.losses, (std::map<std::string, std::int64_t>{{"", 2}}));
    // Draining also resets the counts, so a loss is reported once.
    EXPECT_EQ(ring.drain().dropped, 0);

    // These short records stay far below the byte bound, so it is the record bound that acts: of
    // 10,001 the first, "0", is lost.
    for (int i = 0; i < 10001; ++i)
        ring.append(LogRecord::make(std::string("web"), std::to_string(i)));
    drained = ring.drain();
    EXPECT_EQ(drained.records.size(), 10000u);
    EXPECT_EQ(drained.records.front().text, "1");
    EXPECT_EQ(drained.losses, (std::map<std::string, std::int64_t>{{"web", 1}}));
}

// Pushing out the oldest only moves the head forward, and the dead slots before it are removed
// from time to time. The test checks that this happens, that it keeps the storage small and that
// it leaves the order alone.
TEST(LogRecordBufferTest, CompactionKeepsOrder)
{
    LogRecordBuffer ring(1048576, 100);
    bool compacted = false;
    for (int i = 0; i < 5000; ++i) {
        ring.append(LogRecord::make(std::nullopt, std::to_string(i)));
        // With room for 100 records, more than a thousand have been pushed out by now. The head
        // can only be back at 0 if the dead slots were removed.
        compacted = compacted || (i > 1200 && ring.head() == 0);
        // Without compaction the slots would grow to 5,000, one for each append.
        EXPECT_LE(ring.slotCount(), 2200u);
    }
    EXPECT_TRUE(compacted);
    auto drained = ring.drain();
    // The last hundred of 5,000 remain, 4900 to 4999, and the 4,900 before them count as dropped.
    ASSERT_EQ(drained.records.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(drained.records[std::size_t(i)].text, std::to_string(4900 + i));
    EXPECT_EQ(drained.dropped, 4900);
}

// The mailbox is filled before anyone waits on it. The signal has to be remembered until the
// consumer comes, and however much was put in, it is one signal.
TEST(BoundedLogMailboxTest, SignalsCoalesceAndAClosedMailboxTakesNothing)
{
    boost::asio::io_context io;
    auto mailbox = BoundedLogMailbox::create({"a", "b"}, io.get_executor());
    auto empty = mailbox->take();
    EXPECT_TRUE(empty.records.empty());
    EXPECT_EQ(empty.dropped, 0);
    EXPECT_TRUE(empty.states.empty());

    for (int i = 0; i < 50; ++i)
        mailbox->push({LogRecord::make(std::string("a"), "line")});
    mailbox->setState(LogConnectionState::streaming(), "b");
    // A state for a container the mailbox was not created with is ignored, so it does not show up
    // in what is taken below.
    mailbox->setState(LogConnectionState::streaming(), "not-served");

    int signals = 0;
    bool ended = false;
    // The coroutine holds its own share of the mailbox but only references to the counters, so the
    // test must see it end before those go out of scope.
    boost::asio::co_spawn(
        io,
        [](std::shared_ptr<BoundedLogMailbox> mailbox, int& signals, bool& ended) -> boost::asio::awaitable<void> {
            while (co_await mailbox->nextSignal())
                ++signals;
            ended = true;
        }(mailbox, signals, ended),
        boost::asio::detached);
    dorvane::testing::runFor(io, std::chrono::milliseconds(50));
    EXPECT_EQ(signals, 1); // fifty pushes and a state: one wake-up
    auto taken = mailbox->take();
    EXPECT_EQ(taken.records.size(), 50u);
    // Only states that were set are handed over: "a" sent lines but no state, so it has no entry.
    EXPECT_EQ(taken.states, (std::map<std::string, LogConnectionState>{{"b", LogConnectionState::streaming()}}));

    // Closing makes the waiting nextSignal return false, which ends the loop above without adding
    // to the count. What is pushed or set afterwards is discarded.
    mailbox->close();
    mailbox->push({LogRecord::make(std::string("a"), "late")});
    mailbox->setState(LogConnectionState::ended(), "a");
    ASSERT_TRUE(dorvane::testing::runUntil(io, [&] { return ended; }));
    EXPECT_EQ(signals, 1);
    EXPECT_TRUE(mailbox->take().records.empty());
}

TEST(BoundedLogMailboxTest, AReaderThatLetsGoLastAfterTheConsumerWentTouchesNothingOfItsLoop)
{
    // The consumer waits, closes and goes with its loop; a reader still holding the mailbox then
    // pushes, ends and lets go of it on its own thread.
    auto io = std::make_unique<boost::asio::io_context>();
    // The mailbox keeps working with this loop's executor. The loop is held by pointer so that the
    // test can destroy it first.
    auto mailbox = BoundedLogMailbox::create({"a"}, io->get_executor());
    bool signalled = false;
    boost::asio::co_spawn(
        *io,
        [](std::shared_ptr<BoundedLogMailbox> mailbox, bool& signalled) -> boost::asio::awaitable<void> {
            // One wait and the coroutine is done, so its share of the mailbox is gone before the
            // loop is destroyed.
            signalled = co_await mailbox->nextSignal();
        }(mailbox, signalled),
        boost::asio::detached);
    mailbox->push({LogRecord::make(std::string("a"), "line")});
    ASSERT_TRUE(dorvane::testing::runUntil(*io, [&] { return signalled; }));
    // Closing has to come before the loop goes: from then on a push or a state must no longer
    // reach for the executor.
    mailbox->close();
    io.reset();

    // The test's handle moves into the thread, so the reset at its end destroys the mailbox there
    // and not on the test's thread. The lambda is mutable because the reset changes its capture.
    std::thread reader([held = std::move(mailbox)]() mutable {
        held->push({LogRecord::make(std::string("a"), "late")});
        held->setState(LogConnectionState::ended(), "a");
        held->closeInput();
        held.reset();
    });
    // There is no value left to check; the test passes when the reader gets through all its calls
    // with the loop gone.
    reader.join();
}

// Two sources are equal only if they use the same client object. Copies of one client count as the
// same, while two clients built from one configuration differ, so replacing a client changes the
// source even when the settings are the same.
TEST(LogSourceTest, EqualityNamesTheClientObject)
{
    dorvane::kube::ClientConfiguration config;
    config.server = "https://127.0.0.1:1";
    dorvane::client::DynamicClient one(config), other(config);
    LogSource a{"ctx", std::nullopt, "ns/web", {"app"}, false, false, std::nullopt};
    LogSource b = a;
    EXPECT_EQ(a, b);
    a.connection = one;
    b.connection = one; // a copy of the same client
    EXPECT_EQ(a, b);
    b.connection = other;
    EXPECT_NE(a, b);
    // The combined key "ns/web" is split at its slash into namespace and pod name.
    EXPECT_EQ(a.namespaceName(), "ns");
    EXPECT_EQ(a.podName(), "web");
}

// Options that are off are left out of the query instead of being sent as false.
TEST(LogQueryTest, KeysFollowTheOptions)
{
    LogSource source{"ctx", std::nullopt, "ns/web", {"app"}, false, false, std::nullopt};
    EXPECT_EQ(makeLogQuery(source, "app"),
              (dorvane::client::Query{{"container", "app"}, {"follow", "true"}, {"tailLines", "1000"}}));
    // With the previous instance the follow key disappears: that container has ended, so there is
    // nothing more to wait for.
    source.previous = true;
    source.timestamps = true;
    source.sinceSeconds = 300;
    EXPECT_EQ(makeLogQuery(source, "app"),
              (dorvane::client::Query{{"container", "app"},
                                      {"previous", "true"},
                                      {"sinceSeconds", "300"},
                                      {"tailLines", "1000"},
                                      {"timestamps", "true"}}));
    // The path names only the pod. The container travels in the query, so all containers of a pod
    // share one path.
    EXPECT_EQ(logRequestPath(source), "/api/v1/namespaces/ns/pods/web/log");
}

TEST(LogExportSnapshotTest, PrefixesNamedContainersAndEndsEveryLine)
{
    std::vector<BufferedLogLine> lines{BufferedLogLine(1, std::nullopt, "a"), BufferedLogLine(2, std::string("web"), "b")};
    EXPECT_EQ(LogExportSnapshot(lines).text, "a\n[web] b\n");
    // No lines give an empty text, not a lone line break.
    EXPECT_EQ(LogExportSnapshot(std::vector<BufferedLogLine>{}).text, "");
    std::vector<BufferedLogLine> longLine{BufferedLogLine(3, std::nullopt, std::string(9000, 'z'))};
    // 9,000 characters and the line break.
    EXPECT_EQ(LogExportSnapshot(longLine).text.size(), 9001u); // the whole line, not its preview
}

// The table covers the strip's main text and its two offers. No row has both: a capture that
// finished offers a reload in the status, while a failure brings its own text.
TEST(LogReadingStatusTest, TextsAndOffers)
{
    using State = LogConnectionState;
    struct Case {
        const char* name;
        LogReadingStatus status;
        std::string main;
        bool statusReload;
        bool failure;
    };
    // The untouched status is the starting point: connecting, empty, following, with nothing lost.
    LogReadingStatus base;
    // Changes a copy, so no case sees what another one set.
    auto with = [&](auto change) {
        LogReadingStatus s = base;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"connecting", base, "Connecting to logs\u2026", false, false},
        {"streaming", with([](auto& s) { s.state = State::streaming(); }), "Connected \u00B7 Waiting for new lines", false,
         false},
        {"empty snapshot", with([](auto& s) { s.state = State::completedSnapshot(); }),
         "Previous instance has no logs. Try the current instance in Log options.", true, false},
        {"snapshot", with([](auto& s) { s.state = State::completedSnapshot(); s.empty = false; }),
         "Previous-instance snapshot complete", true, false},
        {"ended", with([](auto& s) { s.state = State::ended(); }), "Log connection ended", true, false},
        {"paused", with([](auto& s) { s.state = State::paused(); s.paused = true; }), "Paused \u00B7 Connections closed",
         false, false},
        {"one failed among streaming",
         with([](auto& s) {
             // One stream still runs, so the main text stays that of a working connection and the
             // failed container shows only through the failure text.
             s.state = State::streaming();
             s.containerStates = {{"a", State::streaming()}, {"b", State::failed("HTTP 403: forbidden")}};
         }),
         "Connected \u00B7 Waiting for new lines", false, true},
        {"failed", with([](auto& s) { s.state = State::failed("x"); s.containerStates = {{"a", State::failed("x")}}; }),
         "Log connection failed", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.mainStatusText(), c.main) << c.name;
        EXPECT_EQ(c.status.offersStatusReload(), c.statusReload) << c.name;
        EXPECT_EQ(c.status.failureText().has_value(), c.failure) << c.name;
    }

    // The detail lines have a fixed order: retained history, then the container states, then the
    // losses. The states are given as b, a and come out as a, b, sorted by name.
    auto detailed = with([](auto& s) {
        s.containerStates = {{"b", State::failed("HTTP 403: forbidden")}, {"a", State::streaming()}};
        s.containerLosses = {{"a", 3}};
        // The total differs from the 3 counted for "a" so that the test can tell the sources
        // apart: the omission text reads this field and the detail line reads the container's
        // count.
        s.droppedLines = 1;
        // Unread lines are reported once following stops, even when there are 0. While following
        // there is no such text.
        s.following = false;
    });
    auto lines = detailed.detailLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "0 older lines left retained history");
    EXPECT_EQ(lines[1].text, "a: Connected \u00B7 Waiting for new lines");
    EXPECT_EQ(lines[2].text, "b: HTTP 403: forbidden");
    EXPECT_TRUE(lines[2].warning);
    EXPECT_EQ(lines[3].text, "a: 3 incoming lines omitted");
    EXPECT_EQ(detailed.omissionText(), "1 incoming lines omitted by buffer limits");
    EXPECT_EQ(detailed.unreadText(), "0 unread lines");
    EXPECT_FALSE(base.omissionText());
    EXPECT_FALSE(base.unreadText());
}
