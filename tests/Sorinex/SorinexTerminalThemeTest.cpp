#include "Sorinex/SorinexTerminalAppearance.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <unordered_set>

namespace sorinex {
namespace {

using Color = SorinexTerminalColor;

std::vector<Color> sixteen(std::uint32_t hex)
{
    return std::vector<Color>(16, Color::fromHex(hex));
}

std::vector<std::string> commands(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        EXPECT_EQ(text.compare(at, 2, "\x1b]"), 0);
        auto end = text.find('\x07', at);
        out.push_back(text.substr(at + 2, end - at - 2));
        at = end + 1;
    }
    return out;
}

TEST(SorinexTerminalColor, WritesChannelsAsFourUpperCaseHexDigits)
{
    EXPECT_EQ(Color::fromHex(0x000000).oscColorSpec(), "rgb:0000/0000/0000");
    EXPECT_EQ(Color::fromHex(0xffffff).oscColorSpec(), "rgb:FFFF/FFFF/FFFF");
    EXPECT_EQ((Color{255, 179, 106}).oscColorSpec(), "rgb:FFFF/B3B3/6A6A");
    EXPECT_EQ((Color{13, 138, 0}).oscColorSpec(), "rgb:0D0D/8A8A/0000");
    EXPECT_EQ(Color::fromHex(0xFF8A5B), (Color{255, 138, 91}));
    EXPECT_EQ(Color::fromHex(0x7AFF8A5B), (Color{255, 138, 91}));
}

TEST(SorinexTerminalTheme, EveryBuiltInThemeYieldsItsExactColourText)
{
    const auto& themes = SorinexTerminalTheme::builtInThemes();
    std::vector<std::string> ids;
    for (const auto& theme : themes)
        ids.push_back(theme.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"midnight-bloom", "ember-glow", "jade-night", "paper-lantern", "blueprint"}));
    EXPECT_EQ(themes[0], SorinexTerminalTheme::midnightBloom());
    EXPECT_EQ(themes[1], SorinexTerminalTheme::emberGlow());
    EXPECT_EQ(themes[2], SorinexTerminalTheme::jadeNight());
    EXPECT_EQ(themes[3], SorinexTerminalTheme::paperLantern());
    EXPECT_EQ(themes[4], SorinexTerminalTheme::blueprint());

    // The whole text of each theme, written out from its table.
    std::map<std::string, std::string> heads{
        {"midnight-bloom", "10;rgb:E6E6/EDED/F7F7|11;rgb:0D0D/1313/2121|12;rgb:FFFF/8A8A/5B5B|17;rgb:2424/3B3B/5353|19;rgb:F8F8/FBFB/FFFF"},
        {"ember-glow", "10;rgb:F7F7/E7E7/D7D7|11;rgb:1A1A/1212/0F0F|12;rgb:FFFF/B3B3/6A6A|17;rgb:5D5D/2E2E/1E1E|19;rgb:FFFF/F7F7/EDED"},
        {"jade-night", "10;rgb:DCDC/F7F7/F3F3|11;rgb:0707/1A1A/1F1F|12;rgb:6C6C/E5E5/B1B1|17;rgb:1212/4D4D/5F5F|19;rgb:F2F2/FFFF/FDFD"},
        {"paper-lantern", "10;rgb:3333/2A2A/1F1F|11;rgb:FFFF/F8F8/ECEC|12;rgb:D9D9/4848/4141|17;rgb:F7F7/D7D7/A8A8|19;rgb:2323/1818/0F0F"},
        {"blueprint", "10;rgb:1616/3232/4F4F|11;rgb:F3F3/F8F8/FFFF|12;rgb:2525/6363/EBEB|17;rgb:CFCF/E1E1/FFFF|19;rgb:0F0F/2222/3636"},
    };
    std::map<std::string, std::vector<std::uint32_t>> palettes{
        {"midnight-bloom", {0x172033, 0xff6b6b, 0x8ed081, 0xffd166, 0x65afff, 0xc792ea, 0x63d2ff, 0xd8e1f0, 0x41516e,
                               0xff9c8f, 0xb5e48c, 0xffe29a, 0x90c2ff, 0xe0aaff, 0x9be7ff, 0xffffff}},
        {"ember-glow", {0x241714, 0xe76f51, 0x7fb069, 0xf4a261, 0x4ea8de, 0xb07bac, 0x4fd1c5, 0xe9d8c7, 0x6c4a3d,
                           0xff9770, 0x9ad576, 0xffcc80, 0x74c0fc, 0xd0a5db, 0x7be0d6, 0xfff5eb}},
        {"jade-night", {0x10282e, 0xf07178, 0x6ce5b1, 0xf6c177, 0x5bc0eb, 0xc792ea, 0x4fd1c5, 0xc7ece5, 0x35535a,
                           0xff9eaa, 0x9cf3cb, 0xffd7a5, 0x8ed8f8, 0xe0b8ff, 0x8ae8dd, 0xf7fffe}},
        {"paper-lantern", {0x3f352a, 0xc8553d, 0x5d8a4a, 0xc9941e, 0x2f6da3, 0x8c5e99, 0x287d8e, 0xe3d6c4, 0x7d6a58,
                              0xe07a5f, 0x7fb069, 0xe9c46a, 0x5a8fc2, 0xb084cc, 0x4fb0c6, 0xfffdf8}},
        {"blueprint", {0x23384d, 0xd94f4f, 0x2f855a, 0xc48a12, 0x2563eb, 0x8b5cf6, 0x0f9fb6, 0xdce7f5, 0x5c7690,
                          0xf97373, 0x4eb37d, 0xe8b948, 0x5b8cff, 0xb692ff, 0x59c6d9, 0xffffff}},
    };
    for (const auto& theme : themes) {
        std::string expected;
        std::string head = heads[theme.id];
        std::size_t at = 0;
        while (true) {
            auto bar = head.find('|', at);
            expected += "\x1b]" + head.substr(at, bar - at) + "\x07";
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        const auto& entries = palettes[theme.id];
        for (std::size_t i = 0; i < entries.size(); ++i)
            expected += "\x1b]4;" + std::to_string(i) + ";" + Color::fromHex(entries[i]).oscColorSpec() + "\x07";
        EXPECT_EQ(theme.oscSequence(), expected) << theme.id;
        EXPECT_EQ(commands(theme.oscSequence()).size(), 21u);
    }
    EXPECT_EQ(SorinexTerminalTheme::paperLantern().colorScheme, SorinexTerminalColorScheme::light);
    EXPECT_EQ(SorinexTerminalTheme::jadeNight().name, "Jade Night");
}

TEST(SorinexTerminalTheme, OptionalSelectionColoursAndPaletteLengthShapeTheText)
{
    SorinexTerminalTheme plain("t", "T", SorinexTerminalColorScheme::dark, Color{}, Color{}, Color{}, std::nullopt,
        Color{1, 1, 1}, sixteen(0));
    auto list = commands(plain.oscSequence());
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[3], "19;rgb:0101/0101/0101");
    EXPECT_EQ(list[4], "4;0;rgb:0000/0000/0000");

    auto json = toJson(plain);
    json.as_object()["ansiPalette"] = boost::json::array{};
    EXPECT_EQ(commands(themeFromJson(json).oscSequence()).size(), 4u);
    boost::json::array twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(toJson(Color{}));
    json.as_object()["ansiPalette"] = twenty;
    EXPECT_EQ(commands(themeFromJson(json).oscSequence()).back().substr(0, 5), "4;19;");
}

TEST(SorinexTerminalTheme, ConstructorInsistsOnSixteenPaletteEntries)
{
    EXPECT_THROW(SorinexTerminalTheme("t", "T", SorinexTerminalColorScheme::dark, Color{}, Color{}, Color{},
                     std::nullopt, std::nullopt, std::vector<Color>(15)),
        std::logic_error);
}

TEST(SorinexTerminalTheme, JsonRoundTripsAndRejectsBadMembers)
{
    const auto& theme = SorinexTerminalTheme::emberGlow();
    EXPECT_EQ(themeFromJson(boost::json::parse(boost::json::serialize(toJson(theme)))), theme);

    auto scheme = toJson(theme);
    scheme.as_object()["colorScheme"] = "dim";
    EXPECT_THROW(themeFromJson(scheme), std::invalid_argument);
    auto missing = toJson(theme);
    missing.as_object().erase("cursor");
    EXPECT_THROW(themeFromJson(missing), std::invalid_argument);
    auto nullSelection = toJson(theme);
    nullSelection.as_object()["selectionBackground"] = nullptr;
    nullSelection.as_object()["extra"] = 1;
    EXPECT_FALSE(themeFromJson(nullSelection).selectionBackground);

    EXPECT_THROW(colorFromJson(boost::json::parse(R"({"red":256,"green":0,"blue":0})")), std::invalid_argument);
    EXPECT_THROW(colorFromJson(boost::json::parse(R"({"red":1,"green":0})")), std::invalid_argument);
    EXPECT_THROW(colorFromJson(boost::json::parse(R"({"red":1.5,"green":0,"blue":0})")), std::invalid_argument);
    EXPECT_THROW(colorFromJson(boost::json::parse(R"({"red":-1,"green":0,"blue":0})")), std::invalid_argument);
}

TEST(SorinexTerminalAppearance, EqualityJsonAndFontOverrides)
{
    EXPECT_EQ(boost::json::serialize(toJson(SorinexTerminalAppearance::defaultAppearance())), "{}");
    EXPECT_EQ(appearanceFromJson(boost::json::object{}), SorinexTerminalAppearance::defaultAppearance());
    auto onlySize = appearanceFromJson(boost::json::parse(R"({"fontSize":13,"theme":null})"));
    EXPECT_EQ(onlySize.fontSize, 13.0);
    EXPECT_FALSE(onlySize.theme);
    EXPECT_THROW(appearanceFromJson(boost::json::parse(R"({"fontSize":"13"})")), std::invalid_argument);

    SorinexTerminalAppearance a{std::nullopt, 13.0, std::nullopt};
    SorinexTerminalAppearance b{std::nullopt, 14.0, std::nullopt};
    EXPECT_NE(a, b);
    SorinexTerminalAppearance family1{std::nullopt, std::nullopt, SorinexTerminalFontFamily("Mono")};
    SorinexTerminalAppearance family2{std::nullopt, std::nullopt, SorinexTerminalFontFamily("Mono")};
    EXPECT_EQ(family1, family2);
    EXPECT_NE(family1, SorinexTerminalAppearance::defaultAppearance());
    std::unordered_set<SorinexTerminalAppearance> set{family1, family2, a};
    EXPECT_EQ(set.size(), 2u);

    EXPECT_TRUE(a.hasFontOverride());
    EXPECT_TRUE(family1.hasFontOverride());
    EXPECT_FALSE((SorinexTerminalAppearance{std::nullopt, std::nullopt, SorinexTerminalFontFamily(" \n\t")}).hasFontOverride());
    EXPECT_FALSE(SorinexTerminalAppearance::defaultAppearance().hasFontOverride());

    SorinexTerminalAppearance themed{SorinexTerminalTheme::blueprint(), 12.5, SorinexTerminalFontFamily("DejaVu Sans Mono")};
    EXPECT_EQ(appearanceFromJson(toJson(themed)), themed);
}

} // namespace
} // namespace sorinex
