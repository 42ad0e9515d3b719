#include "Sorinex/SorinexFontConfig.h"
#include "Sorinex/SorinexPasteText.h"

#include <gtest/gtest.h>

namespace sorinex {
namespace {

SorinexTerminalAppearance fonts(std::optional<double> size, std::optional<std::string> family)
{
    SorinexTerminalAppearance appearance;
    appearance.fontSize = size;
    if (family)
        appearance.fontFamily = SorinexTerminalFontFamily(*family);
    return appearance;
}

TEST(SorinexFontConfig, ClampsTheSizeAndFinalisesOnlyWithAFamily)
{
    auto base = engine::EngineConfig::create();
    base->finalize();
    EXPECT_FALSE(makeAppearanceConfig(nullptr, fonts(12, std::nullopt)));
    for (auto [requested, expected] : std::vector<std::pair<double, double>>{{0, 1}, {300, 255}, {12.5, 12.5}})
        EXPECT_DOUBLE_EQ(makeAppearanceConfig(base.get(), fonts(requested, std::nullopt))->fontSize(), expected);

    auto unfinalised = engine::EngineConfig::create();
    auto blank = makeAppearanceConfig(unfinalised.get(), fonts(0, "   "));
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->isFinalized());
    EXPECT_DOUBLE_EQ(blank->fontSize(), 1);
    EXPECT_EQ(blank->fontFamily(), "");

    auto named = makeAppearanceConfig(unfinalised.get(), fonts(std::nullopt, "  DejaVu Sans Mono\n"));
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->isFinalized());
    EXPECT_EQ(named->fontFamily(), "DejaVu Sans Mono");
    EXPECT_FALSE(makeAppearanceConfig(base.get(), fonts(std::nullopt, "bad\x01name")));
}

TEST(SorinexPasteText, OnlyLocalFileUrlsBecomeQuotedPaths)
{
    EXPECT_EQ(pasteText({"file:///tmp/a.txt", "file:///tmp/my%20file"}, std::nullopt), "/tmp/a.txt '/tmp/my file'");
    EXPECT_EQ(pasteText({"file://localhost/it's"}, std::nullopt), "'/it'\\''s'");
    EXPECT_EQ(pasteText({"file:///tmp/$(reboot)"}, std::nullopt), "'/tmp/$(reboot)'");
    EXPECT_EQ(pasteText({"https://example.com/a b"}, "ignored"), "https://example.com/a b");
    EXPECT_EQ(pasteText({"file://server/share/x"}, std::nullopt), "file://server/share/x");
    EXPECT_EQ(pasteText({}, "plain"), "plain");
    EXPECT_EQ(pasteText({}, std::nullopt), std::nullopt);
    EXPECT_EQ(localFilePath("file:///a%00b"), std::nullopt);
    EXPECT_EQ(localFilePath("FILE:///x?y#z"), "/x");
    EXPECT_EQ(shellQuoted(""), "''");
}

} // namespace
} // namespace sorinex
