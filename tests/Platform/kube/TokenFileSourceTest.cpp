#include "Platform/kube/TokenFileSource.h"

#include <gtest/gtest.h>

#include <fstream>

namespace dorvane::kube {
namespace {

class TokenFileSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::filesystem::temp_directory_path() /
                    ("dorvane-token-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        path = directory / "token";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    void write(const std::string& text) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }

    std::filesystem::path directory;
    std::filesystem::path path;
};

TEST_F(TokenFileSourceTest, TrimsWhiteSpaceAndLineBreaks)
{
    write("  abc.def\r\n\n");
    TokenFileSource source(path);
    EXPECT_EQ(source.token(), "abc.def");
}

TEST_F(TokenFileSourceTest, AMissingFileGivesNoTokenAndIsTriedAgain)
{
    TokenFileSource source(path, std::chrono::hours(1));
    EXPECT_EQ(source.token(), std::nullopt);
    write("late\n");
    EXPECT_EQ(source.token(), "late");
}

TEST_F(TokenFileSourceTest, AChangedFileIsReadOnceTheCacheIsStale)
{
    write("first");
    TokenFileSource fresh(path, std::chrono::steady_clock::duration::zero());
    EXPECT_EQ(fresh.token(), "first");
    write("second\n");
    EXPECT_EQ(fresh.token(), "second");
}

TEST_F(TokenFileSourceTest, KeepsItsCopyWhileTheCacheIsYoung)
{
    write("first");
    TokenFileSource cached(path, std::chrono::hours(1));
    EXPECT_EQ(cached.token(), "first");
    write("second");
    EXPECT_EQ(cached.token(), "first");
}

TEST_F(TokenFileSourceTest, AFileOfWhiteSpaceGivesNoToken)
{
    write(" \n\t\n");
    TokenFileSource source(path);
    EXPECT_EQ(source.token(), std::nullopt);
}

} // namespace
} // namespace dorvane::kube
