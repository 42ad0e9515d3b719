#include "Dorvane/shell/SettingsModel.h"

#include "Platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

using dorvane::SafetyLevel;
using dorvane::UserDefaults;
using dorvane::shell::SettingsModel;

class SettingsModelTest : public ::testing::Test {
protected:
    SettingsModelTest()
    {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("dorvane-settings-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<UserDefaults>(folder / "defaults.json");
    }
    ~SettingsModelTest() override
    {
        defaults.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(SettingsModelTest, EmptyDefaultsShowTheStartingValues)
{
    SettingsModel model(*defaults);
    EXPECT_EQ(model.defaultSafetyChoice(), SafetyLevel::guarded);
    EXPECT_EQ(model.stuckOptionIndex(), 2u);
    EXPECT_EQ(SettingsModel::stuckOptions[2].label, "5 minutes");
    EXPECT_EQ(model.shownWarningDays(), 28);
    EXPECT_EQ(model.shownCriticalDays(), 7);
    EXPECT_EQ(SettingsModel::warningLabel(28), "Warning under 28 days");
}

TEST_F(SettingsModelTest, ChoicesAreStoredUnderTheirKeysWithTheirTypes)
{
    SettingsModel model(*defaults);
    model.setDefaultSafety(SafetyLevel::relaxed);
    EXPECT_EQ(defaults->textValue("dorvane.defaultSafetyLevel"), "relaxed");
    EXPECT_EQ(model.safetyNote(), "Destructive actions confirm once; Alt-click bypasses the confirm.");
    model.setStuckOption(0);
    ASSERT_NE(defaults->value("dorvane.stuckDeleteThresholdSeconds"), nullptr);
    EXPECT_TRUE(defaults->value("dorvane.stuckDeleteThresholdSeconds")->is_double()) << "stored as a real number";
    EXPECT_EQ(defaults->doubleValue("dorvane.stuckDeleteThresholdSeconds", -1), 0.0);
    model.setWarningDays(30);
    EXPECT_TRUE(defaults->value("dorvane.certWarningDays")->is_int64());
}

TEST_F(SettingsModelTest, ValuesWrittenElsewhereStayUntilTheUserChooses)
{
    defaults->set("dorvane.defaultSafetyLevel", "paranoid");
    defaults->set("dorvane.stuckDeleteThresholdSeconds", 120.0);
    SettingsModel model(*defaults);
    EXPECT_EQ(model.defaultSafetyChoice(), SafetyLevel::guarded);
    EXPECT_EQ(model.defaultSafetyRaw(), "paranoid");
    EXPECT_EQ(model.stuckOptionIndex(), std::nullopt);
    EXPECT_EQ(model.stuckThreshold(), 120.0);
}

TEST_F(SettingsModelTest, TheStepperRangesBoundEachOther)
{
    SettingsModel model(*defaults);
    struct Step {
        const char* name;
        bool warning;
        std::int64_t value;
        std::int64_t storedWarning;
        std::int64_t storedCritical;
    };
    const std::vector<Step> steps{
        {"critical up stops at warning", false, 40, 28, 28},
        {"warning down stops at critical", true, 3, 28, 28},
        {"warning up stops at 365", true, 400, 365, 28},
        {"critical down stops at 1", false, -5, 365, 1},
        {"warning may now go low", true, 2, 2, 1},
    };
    for (const auto& s : steps) {
        if (s.warning)
            model.setWarningDays(s.value);
        else
            model.setCriticalDays(s.value);
        EXPECT_EQ(model.warningDays(), s.storedWarning) << s.name;
        EXPECT_EQ(model.criticalDays(), s.storedCritical) << s.name;
    }
}

TEST_F(SettingsModelTest, OutOfRangeStoredValuesGiveUsableSteppers)
{
    struct Case {
        std::int64_t warning;
        std::int64_t critical;
    };
    for (const auto& c : std::vector<Case>{{0, 500}, {-3, -3}, {1000, 2}, {5, 9}}) {
        defaults->set("dorvane.certWarningDays", c.warning);
        defaults->set("dorvane.certCriticalDays", c.critical);
        SettingsModel model(*defaults);
        for (const auto range : {model.warningRange(), model.criticalRange()}) {
            EXPECT_LE(range.minimum, range.maximum) << c.warning << "/" << c.critical;
            EXPECT_GE(range.minimum, 1);
            EXPECT_LE(range.maximum, 365);
        }
        EXPECT_GE(model.shownWarningDays(), model.warningRange().minimum);
        EXPECT_LE(model.shownCriticalDays(), model.criticalRange().maximum);
    }
}

} // namespace
