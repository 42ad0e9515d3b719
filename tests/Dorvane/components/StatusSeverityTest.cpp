/*
 * Pins the symbol, colours and word of the severities listed, then the accessibility label that
 * joins a chip's text with the severity word. Both tests walk a table and print the row's word or
 * text on failure. The words in the first table are the ones the second expects to be appended, so
 * renaming one can break both.
 */
#include "Dorvane/components/StatusSeverity.h"

#include <gtest/gtest.h>

using namespace dorvane::components;

TEST(StatusSeverity, EachStepHasItsSymbolColoursAndWord)
{
    struct Case {
        StatusSeverity severity;
        const char* symbol;
        SystemColor chipColor;
        // Kept apart from the chip colour because the two differ for ok: secondary on the chip,
        // green as the tint. In the other rows they are equal.
        SystemColor tint;
        const char* word;
    };
    for (const auto& c : std::initializer_list<Case>{
             {StatusSeverity::ok, "checkmark.circle.fill", SystemColor::secondary, SystemColor::green, "healthy"},
             {StatusSeverity::progressing, "arrow.triangle.2.circlepath.circle.fill", SystemColor::blue,
              SystemColor::blue, "progressing"},
             {StatusSeverity::warning, "exclamationmark.triangle.fill", SystemColor::orange, SystemColor::orange,
              "degraded"},
             {StatusSeverity::error, "xmark.octagon.fill", SystemColor::red, SystemColor::red, "failed"},
             {StatusSeverity::terminating, "minus.circle.fill", SystemColor::purple, SystemColor::purple,
              "terminating"},
             {StatusSeverity::inactive, "checkmark.circle", SystemColor::gray, SystemColor::gray, "completed"},
             {StatusSeverity::unknown, "questionmark.circle.fill", SystemColor::gray, SystemColor::gray, "unknown"},
         }) {
        EXPECT_EQ(severitySymbolName(c.severity), c.symbol) << c.word;
        EXPECT_EQ(severitySymbolColor(c.severity), c.chipColor) << c.word;
        EXPECT_EQ(severityTint(c.severity), c.tint) << c.word;
        EXPECT_EQ(severityLabel(c.severity), c.word);
    }
}

TEST(StatusChipAccessibilityLabel, AddsTheWordUnlessTheTextSaysIt)
{
    struct Case {
        const char* text;
        StatusSeverity severity;
        const char* label;
    };
    // The word is left out when it equals the whole text, ignoring case, as with UNKNOWN.
    // Containing it is not enough: "failed to pull" still gets "failed" appended. An empty text
    // keeps the separator, so the label starts with a comma.
    for (auto [text, severity, label] : std::initializer_list<Case>{
             {"Running", StatusSeverity::ok, "Running, healthy"},
             {"Failed", StatusSeverity::error, "Failed"},
             {"CrashLoopBackOff", StatusSeverity::error, "CrashLoopBackOff, failed"},
             {"UNKNOWN", StatusSeverity::unknown, "UNKNOWN"},
             {"Completed", StatusSeverity::inactive, "Completed"},
             {"Terminating", StatusSeverity::terminating, "Terminating"},
             {"Healthy", StatusSeverity::ok, "Healthy"},
             {"failed to pull", StatusSeverity::error, "failed to pull, failed"},
             {"", StatusSeverity::warning, ", degraded"},
         })
        EXPECT_EQ(statusChipAccessibilityLabel(text, severity), label) << text;
}
