#include "Platform/log/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace dlog = dorvane::log;
using dorvane::log::Level;

namespace {

struct Captured {
    Level level;
    std::string subsystem;
    std::string category;
    std::string message;
};

// Captures every record and restores the default sink and level afterwards.
class LogTest : public testing::Test {
protected:
    LogTest() : savedLevel_(dlog::minimumLevel())
    {
        dlog::setSink([this](const dlog::Record& record) {
            records.push_back({record.level, std::string(record.subsystem), std::string(record.category),
                               std::string(record.message)});
        });
    }
    ~LogTest() override
    {
        dlog::setSink({});
        dlog::setMinimumLevel(savedLevel_);
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const Captured& record : records)
            texts.push_back(std::string(dlog::levelName(record.level)) + " " + record.message);
        return texts;
    }

    std::vector<Captured> records;

private:
    Level savedLevel_;
};

void writeEveryLevel(const dlog::Logger& logger)
{
    logger.debug("d");
    logger.info("i");
    logger.error("e");
    logger.fault("f");
}

} // namespace

TEST_F(LogTest, DropsRecordsBelowTheMinimumLevel)
{
    const dlog::Logger logger = dlog::logger("session");
    struct Case {
        Level minimum;
        std::vector<std::string> kept;
    };
    for (const Case& c : {Case{Level::debug, {"debug d", "info i", "error e", "fault f"}},
                          Case{Level::info, {"info i", "error e", "fault f"}}, Case{Level::error, {"error e", "fault f"}},
                          Case{Level::fault, {"fault f"}}}) {
        records.clear();
        dlog::setMinimumLevel(c.minimum);
        writeEveryLevel(logger);
        EXPECT_EQ(messages(), c.kept) << dlog::levelName(c.minimum);
        EXPECT_EQ(dlog::isEnabled(Level::debug), c.minimum == Level::debug);
        EXPECT_TRUE(dlog::isEnabled(Level::fault));
    }
}

TEST_F(LogTest, RecordsCarryTheApplicationSubsystemAndCategory)
{
    dlog::setMinimumLevel(Level::info);
    dlog::logger("access").info("denied list of pods");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].subsystem, "com.vestamorworks.Dorvane");
    EXPECT_EQ(records[0].category, "access");
    EXPECT_EQ(records[0].level, Level::info);
    EXPECT_EQ(records[0].message, "denied list of pods");
}

TEST_F(LogTest, StartupSignpostsBracketAnIntervalAtDebugLevel)
{
    dlog::setMinimumLevel(Level::debug);
    {
        const dlog::SignpostInterval interval(dlog::startupSignposts(), "load kubeconfig");
        ASSERT_EQ(records.size(), 1u);
    }
    ASSERT_EQ(records.size(), 2u);
    for (const Captured& record : records) {
        EXPECT_EQ(record.level, Level::debug);
        EXPECT_EQ(record.subsystem, "Dorvane");
        EXPECT_EQ(record.category, "Startup");
    }
    EXPECT_EQ(records[0].message, "begin load kubeconfig");
    EXPECT_THAT(records[1].message, testing::MatchesRegex(R"(end load kubeconfig \([0-9]+\.[0-9]+ ms\))"));
}

TEST_F(LogTest, SignpostsAreSilentAboveDebugLevel)
{
    dlog::setMinimumLevel(Level::info);
    { const dlog::SignpostInterval interval(dlog::startupSignposts(), "quiet"); }
    EXPECT_TRUE(records.empty());
}

TEST_F(LogTest, ASignpostMayBeGivenATemporaryLogger)
{
    dlog::setMinimumLevel(Level::debug);
    {
        const dlog::SignpostInterval interval(dlog::logger("session"), "connect");
        // Overwrite the stack where the temporary logger lived.
        const dlog::Logger other("other subsystem with a long name", "other category with a long name");
        other.debug("between");
    }
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].category, "session");
    EXPECT_THAT(records[2].message, testing::StartsWith("end connect ("));
}

TEST_F(LogTest, RecordsFromManyThreadsAllArrive)
{
    dlog::setMinimumLevel(Level::info);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            const dlog::Logger logger = dlog::logger("thread" + std::to_string(t));
            for (int i = 0; i < 500; ++i)
                logger.info("record");
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(records.size(), 2000u);
}

TEST(LogDefaultSink, WritesOneLineToStandardError)
{
    const Level saved = dlog::minimumLevel();
    dlog::setMinimumLevel(Level::info);
    testing::internal::CaptureStderr();
    dlog::logger("workspaces").error("could not save");
    const std::string text = testing::internal::GetCapturedStderr();
    dlog::setMinimumLevel(saved);
    EXPECT_THAT(text, testing::MatchesRegex(
                          R"(20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9:]+\.[0-9]+Z \[com\.vestamorworks\.Dorvane:workspaces\] error: could not save
)"));
}
