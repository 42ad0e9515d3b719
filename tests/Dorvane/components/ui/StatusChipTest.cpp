#include "Dorvane/components/ui/StatusChip.h"

#include "Dorvane/components/ui/AccessibilitySettings.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"

#include <gtest/gtest.h>

using namespace dorvane::components;
using namespace dorvane::components::ui;

TEST(StatusChip, ShowsTheSeveritysSymbolAndReadsAsOneElement)
{
    dorvane::test::uiApplication();
    struct Case {
        const char* text;
        StatusSeverity severity;
        const char* symbol;
        SystemColor symbolColor;
        SystemColor textColor;
        const char* spoken;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"Running", StatusSeverity::ok, "checkmark.circle.fill", SystemColor::secondary, SystemColor::secondary,
              "Running, healthy"},
             {"ContainerCreating", StatusSeverity::progressing, "arrow.triangle.2.circlepath.circle.fill",
              SystemColor::blue, SystemColor::primary, "ContainerCreating, progressing"},
             {"CrashLoopBackOff", StatusSeverity::error, "xmark.octagon.fill", SystemColor::red, SystemColor::primary,
              "CrashLoopBackOff, failed"},
             {"Failed", StatusSeverity::error, "xmark.octagon.fill", SystemColor::red, SystemColor::primary, "Failed"},
             {"UNKNOWN", StatusSeverity::unknown, "questionmark.circle.fill", SystemColor::gray, SystemColor::primary,
              "UNKNOWN"},
         }) {
        StatusChip chip(QString::fromUtf8(c.text), c.severity);
        EXPECT_EQ(chip.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(chip.symbol(), c.symbol) << c.text;
        EXPECT_EQ(chip.symbolColor(), c.symbolColor) << c.text;
        EXPECT_EQ(chip.textColor(), c.textColor) << c.text;
        EXPECT_EQ(chip.accessibleName().toStdString(), c.spoken);
        EXPECT_TRUE(chip.findChildren<QWidget*>().isEmpty()) << "a chip is one element";
    }
}

TEST(StatusChip, IncreasedContrastTurnsOnlyTheHealthyTextPrimary)
{
    dorvane::test::uiApplication();
    StatusChip healthy(QStringLiteral("Running"), StatusSeverity::ok);
    StatusChip failing(QStringLiteral("Error"), StatusSeverity::error);
    AccessibilitySettings::shared().setIncreasedContrast(true);
    EXPECT_EQ(healthy.textColor(), SystemColor::primary);
    EXPECT_EQ(healthy.symbolColor(), SystemColor::secondary);
    EXPECT_EQ(failing.textColor(), SystemColor::primary);
    AccessibilitySettings::shared().setIncreasedContrast(false);
    EXPECT_EQ(healthy.textColor(), SystemColor::secondary);
}

TEST(StatusChip, ChangingTheStatusUpdatesWhatIsShownAndSpoken)
{
    dorvane::test::uiApplication();
    StatusChip chip(QStringLiteral("Pending"), StatusSeverity::progressing);
    chip.setStatus(QStringLiteral("Running"), StatusSeverity::ok);
    EXPECT_EQ(chip.symbol(), "checkmark.circle.fill");
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Running, healthy"));
    chip.setText(QStringLiteral("Healthy"));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Healthy"));
}

TEST(StatusChip, ElidesALongTextAndKeepsTheSymbol)
{
    dorvane::test::uiApplication();
    StatusChip chip(QStringLiteral("CreateContainerConfigError: secret \"db\" not found"), StatusSeverity::error);
    chip.resize(chip.sizeHint());
    EXPECT_EQ(chip.displayedText(), chip.text());
    chip.resize(120, chip.sizeHint().height());
    EXPECT_TRUE(chip.displayedText().endsWith(QStringLiteral("…"))) << chip.displayedText().toStdString();
    EXPECT_LE(chip.minimumSizeHint().width(), 120);
}
