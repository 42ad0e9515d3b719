#include "Dorvane/components/ContextPalette.h"

#include <gtest/gtest.h>

using namespace dorvane::components;

TEST(ContextPalette, HoldsTheTenColoursInOrder)
{
    const std::array<SystemColor, 10> expected{
        SystemColor::blue, SystemColor::indigo, SystemColor::purple, SystemColor::pink, SystemColor::teal,
        SystemColor::cyan, SystemColor::mint,   SystemColor::orange, SystemColor::brown, SystemColor::yellow};
    EXPECT_EQ(contextPalette(), expected);
}

TEST(ContextTintIndex, IsTheFnv1aHashOfTheNameModuloTen)
{
    struct Case {
        const char* name;
        std::size_t index;
        SystemColor tint;
    };
    for (auto [name, index, tint] : std::initializer_list<Case>{
             {"", 7, SystemColor::orange},
             {"a", 6, SystemColor::mint},
             {"prod", 0, SystemColor::blue},
             {"staging", 2, SystemColor::purple},
             {"kind-dev", 5, SystemColor::cyan},
             {"minikube", 7, SystemColor::orange},
         }) {
        EXPECT_EQ(contextTintIndex(name), index) << name;
        EXPECT_EQ(contextTint(name), tint) << name;
    }
}

TEST(ContextTintIndex, HashesBytesNotCharacters)
{
    // The hash runs over UTF-8 bytes as unsigned values: a byte above 0x7f must not be sign-extended.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : std::string("gr\xC3\xBCn")) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    EXPECT_EQ(contextTintIndex("gr\xC3\xBCn"), hash % 10);
}

TEST(ContextTagTitle, NamesTheContext)
{
    EXPECT_EQ(contextTagTitle("prod"), "Context prod");
    EXPECT_EQ(contextTagTitle(""), "Context ");
}
