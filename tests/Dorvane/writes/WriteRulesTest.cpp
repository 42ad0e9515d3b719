// The pure rules of the taint editor, the delete form and the write controls' texts.
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/writes/DeleteReview.h"
#include "Dorvane/writes/TaintEditor.h"
#include "Dorvane/writes/WriteTexts.h"
#include "tests/Dorvane/writes/WriteTestKinds.h"

#include <gtest/gtest.h>

namespace dorvane::writes {
namespace {

using NodeTaint = MutationService::NodeTaint;
using Entry = TaintEditor::Entry;

// A row as it looks after loading a taint: the last two fields are `existing`, here true, and
// `removed`. The id stays 0 because the rules tested with these rows don't depend on it.
Entry loadedRow(std::string key, std::string value, std::string effect)
{
    return Entry{0, std::move(key), std::move(value), std::move(effect), true, false};
}

// A row the user has added, which differs from a loaded one only in `existing` being false.
Entry newRow(std::string key, std::string value, std::string effect)
{
    return Entry{0, std::move(key), std::move(value), std::move(effect), false, false};
}

TEST(TaintEditorRules, RowsAreSortedByKeyThenEffectWithFreshIds)
{
    // The counter is passed by reference and advanced once per row: starting at 5, three rows
    // leave it at 8.
    std::uint64_t next = 5;
    const auto rows = TaintEditor::entries({{"b", {}, "NoSchedule", {}}, {"a", "1", "NoSchedule", {}}, {"a", {}, "NoExecute", {}}}, next);
    ASSERT_EQ(rows.size(), 3u);
    // Both "a" rows share a key, so the effect breaks the tie and NoExecute sorts before
    // NoSchedule.
    EXPECT_EQ(rows[0].key + rows[0].effect, "aNoExecute");
    EXPECT_EQ(rows[1].key + rows[1].value, "a1");
    EXPECT_EQ(rows[2].key, "b");
    EXPECT_TRUE(rows[0].existing);
    EXPECT_NE(rows[0].id, rows[1].id);
    EXPECT_EQ(next, 8u);
}

// Five rows become three taints. The removed row and the one with an empty key drop out, while a
// key of two spaces is kept as typed, without trimming. "a" with NoSchedule keeps its time "t1"
// although its value changed from 1 to 2, and the new "a" with NoExecute gets no time because no
// original has that key and effect. Empty values become absent ones.
TEST(TaintEditorRules, DesiredTaintsSkipRemovedAndEmptyKeysAndCarryTimeAdded)
{
    const std::vector<NodeTaint> original{{"a", "1", "NoSchedule", "t1"}, {"b", {}, "NoExecute", "t2"}};
    auto removed = loadedRow("b", "", "NoExecute");
    removed.removed = true;
    const std::vector<Entry> rows{loadedRow("a", "2", "NoSchedule"), removed, newRow("", "x", "NoSchedule"),
                                  newRow("  ", "", "NoSchedule"), newRow("a", "", "NoExecute")};
    const auto desired = TaintEditor::desiredTaints(original, rows);
    EXPECT_EQ(desired, (std::vector<NodeTaint>{{"a", "2", "NoSchedule", "t1"}, {"  ", {}, "NoSchedule", {}},
                                               {"a", {}, "NoExecute", {}}}));
}

TEST(TaintEditorRules, ChangesCompareKeyValueAndEffectOnly)
{
    // The original has an empty value and a time; the first comparison has neither, yet counts as
    // unchanged.
    const std::vector<NodeTaint> original{{"a", "", "NoSchedule", "t"}};
    EXPECT_FALSE(TaintEditor::hasChanges(original, {{"a", {}, "NoSchedule", {}}}));
    // A repeated taint adds nothing, so the lists are compared by their distinct contents, not by
    // length.
    EXPECT_FALSE(TaintEditor::hasChanges(original, {{"a", {}, "NoSchedule", {}}, {"a", {}, "NoSchedule", {}}}));
    EXPECT_TRUE(TaintEditor::hasChanges(original, {{"a", "v", "NoSchedule", {}}}));
    EXPECT_TRUE(TaintEditor::hasChanges(original, {}));
}

// "old" goes from value 1 to 2 but is not named, because a taint counts as new by its key and
// effect. "c" is new too, but its effect is not NoExecute, which leaves a and b.
TEST(TaintEditorRules, NoExecuteWarningNamesOnlyNewNoExecuteTaints)
{
    const std::vector<NodeTaint> original{{"old", "1", "NoExecute", {}}};
    const auto added = TaintEditor::newNoExecuteTaints(
        original, {{"old", "2", "NoExecute", {}}, {"a", {}, "NoExecute", {}}, {"b", {}, "NoExecute", {}}, {"c", {}, "NoSchedule", {}}});
    EXPECT_EQ(TaintEditor::noExecuteWarning(added), "A NoExecute taint evicts running pods that don't tolerate it: a, b.");
    EXPECT_EQ(TaintEditor::noExecuteWarning({}), "");
}

using testkinds::deployments;
// Cluster-scoped, as the `false` says, for the case where the dependents scan doesn't apply.
const client::ResourceKind namespaces{"", "v1", "namespaces", "Namespace", "namespace", false, {}, {}, {}};

TEST(DeleteReviewRules, TypedNameByLevelScopeAndScan)
{
    // A result holds the dependents found, grouped by kind, and then the kinds that could not be
    // checked. The three values stand for a clean scan, a scan with finds, and a failed one.
    const CascadePreview::Result none;
    const CascadePreview::Result some{{{"Pod", 3}}, {}};
    const CascadePreview::Result failed{{}, {"Pod"}};
    struct Case {
        SafetyLevel level;
        std::optional<std::string> ns;
        std::optional<CascadePreview::Result> cascade;
        bool required;
    };
    // An absent cascade means that no scan result exists yet, and under `guarded` that asks for
    // the name just as found dependents or failed kinds do. Only a namespaced object with a
    // complete, empty result is let off. A cluster-scoped object needs the name even with that
    // result, and `relaxed` doesn't ask in either of its cases.
    const std::vector<Case> cases{
        {SafetyLevel::guarded, "shop", std::nullopt, true}, {SafetyLevel::guarded, "shop", none, false},
        {SafetyLevel::guarded, "shop", some, true},         {SafetyLevel::guarded, "shop", failed, true},
        {SafetyLevel::guarded, std::nullopt, none, true},   {SafetyLevel::relaxed, std::nullopt, std::nullopt, false},
        {SafetyLevel::relaxed, "shop", some, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteReview::requiresTypedName(c.level, c.ns, c.cascade), c.required);
    // A namespace and a UID are both given here, so it is the kind that rules the scan out.
    EXPECT_FALSE(DeleteReview::dependentsScanApplies(namespaces, "x", "u"));
    EXPECT_FALSE(DeleteReview::dependentsScanApplies(deployments, std::nullopt, "u"));
    EXPECT_FALSE(DeleteReview::dependentsScanApplies(deployments, "shop", std::nullopt));
    // The UID only has to be present; an empty one still lets the scan apply.
    EXPECT_TRUE(DeleteReview::dependentsScanApplies(deployments, "shop", ""));
}

// Spaces and letter case count, so a trailing space or a capital is a mismatch. Only different
// encodings of the same character are treated as equal.
TEST(DeleteReviewRules, TypedNameIsExactUpToCanonicalEquivalence)
{
    EXPECT_TRUE(DeleteReview::typedNameMatches("web", "web"));
    EXPECT_FALSE(DeleteReview::typedNameMatches("web ", "web"));
    EXPECT_FALSE(DeleteReview::typedNameMatches("Web", "web"));
    EXPECT_TRUE(DeleteReview::typedNameMatches("caf\x65\xcc\x81", "caf\xc3\xa9")); // e + combining acute = é
}

TEST(DeleteReviewRules, DependentsTexts)
{
    using P = MutationService::PropagationPolicy;
    // While the scan is running its text needs no result, hence the absent one.
    EXPECT_EQ(DeleteReview::dependentsSummary(true, std::nullopt, P::background), "Checking dependents\u2026");
    EXPECT_EQ(DeleteReview::dependentsSummary(false, CascadePreview::Result{{{"Pod", 1}}, {}}, P::background),
              "1 dependent object will be deleted:");
    // The count is the sum over the kinds, 2 + 1 = 3, and the verb follows the propagation policy.
    EXPECT_EQ(DeleteReview::dependentsSummary(false, CascadePreview::Result{{{"Pod", 2}, {"Job", 1}}, {}}, P::orphan),
              "3 dependent objects will be orphaned:");
    // Kinds that failed take precedence over the count: the 2 pods are reported only as found so
    // far, since the true number can't be known.
    EXPECT_EQ(DeleteReview::dependentsSummary(false, CascadePreview::Result{{{"Pod", 2}}, {"Job", "ReplicaSet"}}, P::background),
              "Dependents unknown: some kinds could not be checked (Job, ReplicaSet). 2 found so far.");
    EXPECT_EQ(DeleteReview::dependentsSummary(false, CascadePreview::Result{}, P::background),
              "No direct dependents found among checked kinds.");
    // Zero gets its own text because it forces the deletion; 1 already falls under the ordinary
    // wording.
    EXPECT_EQ(DeleteReview::graceText(true, 0), "0 seconds deletes immediately (force) \u2014 skips graceful shutdown.");
    EXPECT_EQ(DeleteReview::graceText(true, 1), "The object gets 1 seconds to shut down.");
}

TEST(WriteTextsTest, TooltipsAndConfirmations)
{
    EXPECT_EQ(WriteTexts::restartHelp(deployments, "shop", "web", SafetyLevel::guarded),
              "kubectl rollout restart deployment/web -n shop");
    EXPECT_EQ(WriteTexts::restartHelp(deployments, "shop", "web", SafetyLevel::relaxed),
              "kubectl rollout restart deployment/web -n shop\nAlt-click to restart without confirming");
    // With no context and no namespace, the `Context:` line and the `-n` flag are left out instead
    // of being printed empty.
    EXPECT_EQ(WriteTexts::restartMessage(std::nullopt, deployments, std::nullopt, "web"),
              "Every pod is recreated a batch at a time.\nkubectl rollout restart deployment/web");
    EXPECT_EQ(WriteTexts::runNowMessage("prod", "batch", "nightly", "nightly-manual-1700000000"),
              "Context: prod\nCreates Job nightly-manual-1700000000 from the CronJob's template.\n"
              "kubectl create job nightly-manual-1700000000 --from=cronjob/nightly -n batch");
    EXPECT_EQ(WriteTexts::manualJobName("nightly", 1700000000), "nightly-manual-1700000000");
    // The second argument, when present, names the place where the role may not delete. Here that
    // refusal and an absent UID both apply, and the UID text wins; with a UID the refusal shows,
    // and with neither problem the ordinary help does.
    EXPECT_EQ(WriteTexts::deleteHelp(deployments, "default", std::nullopt, false, SafetyLevel::relaxed),
              "Reload the object before deleting: its UID is missing.");
    EXPECT_EQ(WriteTexts::deleteHelp(deployments, "default", "u", false, SafetyLevel::relaxed),
              "Your role can't delete deployments in default");
    EXPECT_EQ(WriteTexts::deleteHelp(deployments, std::nullopt, "u", false, SafetyLevel::relaxed),
              "Delete this deployment\nAlt-click deletes immediately");
    EXPECT_EQ(WriteTexts::quickDeleteWarnings({"a", "b"}), "Deleted with warnings:\na\nb");
}

} // namespace
} // namespace dorvane::writes
