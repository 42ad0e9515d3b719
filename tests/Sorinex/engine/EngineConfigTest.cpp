#include "Sorinex/engine/EngineConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace sorinex::engine {
namespace {

TEST(EngineConfig, ReadsKeyValueSettingsAndListsWhatItSkips)
{
    auto config = EngineConfig::create();
    config->loadText("# comment\n"
                     "font-family = DejaVu Sans Mono  \n"
                     "font-size=15.5\n"
                     "background = #101010\n"
                     "palette = 3=#010203\n"
                     "palette = 300=#010203\n"
                     "cursor-color = purple\n"
                     "no-such-key = 1\n"
                     "just words\n"
                     "scrollback-limit = 1000\n",
        "config");
    config->finalize();
    EXPECT_EQ(config->fontFamily(), "DejaVu Sans Mono");
    EXPECT_DOUBLE_EQ(config->fontSize(), 15.5);
    EXPECT_EQ(config->background(), (Rgb{16, 16, 16}));
    EXPECT_EQ(config->paletteEntry(3), (Rgb{1, 2, 3}));
    EXPECT_FALSE(config->cursorColor());
    EXPECT_EQ(config->scrollbackLimitBytes(), 1000u);
    ASSERT_EQ(config->diagnostics().size(), 4u);
    EXPECT_EQ(config->diagnostics()[0], "config:6: ignored setting \"palette\"");
    EXPECT_EQ(config->diagnostics()[3], "config:9: ignored setting \"just words\"");
}

TEST(EngineConfig, LoadsTheFileUnderTheXdgConfigFolder)
{
    auto folder = std::filesystem::temp_directory_path() / ("sorinex-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "sorinex");
    std::ofstream(folder / "sorinex" / "config") << "font-size = 20\n";
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_EQ(EngineConfig::defaultFilePath(), folder / "sorinex" / "config");
    auto config = EngineConfig::create();
    config->loadDefaultFiles();
    EXPECT_DOUBLE_EQ(config->fontSize(), 20);
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder);
}

TEST(EngineConfig, KnowsWhetherTheUsersFileSetTheFontSize)
{
    // A host's own size (the interface's) gives way only to one the user wrote down.
    auto config = EngineConfig::create();
    config->setFontSize(9);
    EXPECT_FALSE(config->fileSetsFontSize());
    config->loadText("font-size = big\nfont-size = -2\n", "config");
    EXPECT_FALSE(config->fileSetsFontSize());
    EXPECT_DOUBLE_EQ(config->fontSize(), 9);
    config->loadText("font-size = 11\n", "config");
    EXPECT_TRUE(config->fileSetsFontSize());
    EXPECT_TRUE(config->clone()->fileSetsFontSize());
}

TEST(EngineConfig, FontOverridesAreClampedOrRefused)
{
    auto config = EngineConfig::create();
    config->setFontSize(0);
    EXPECT_DOUBLE_EQ(config->fontSize(), 1);
    config->setFontSize(300);
    EXPECT_DOUBLE_EQ(config->fontSize(), 255);
    EXPECT_FALSE(config->setFontFamily("   "));
    EXPECT_FALSE(config->setFontFamily("Mono\x01"));
    EXPECT_FALSE(config->setFontFamily("\xff\xfe"));
    EXPECT_TRUE(config->setFontFamily(" Fira Code "));
    EXPECT_EQ(config->fontFamily(), "Fira Code");
    auto copy = config->clone();
    copy->setFontSize(9);
    EXPECT_DOUBLE_EQ(config->fontSize(), 255);
}

} // namespace
} // namespace sorinex::engine
