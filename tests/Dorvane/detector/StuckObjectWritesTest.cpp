// The detector's two writes against the test API server: the nudge, which names the object's UID,
// and the finalizer removal, which tests UID and resourceVersion; both refused once the session's
// client is not the sweep's, and both sweeping again after they succeeded.
#include "Dorvane/detector/FinalizerStripReview.h"
#include "Dorvane/detector/StuckDeleteModel.h"
#include "Dorvane/detector/StuckObjectDetailModel.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/yaml/MetadataEditorModel.h"
#include "tests/Dorvane/session/SessionTestSupport.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace dorvane::detector {
namespace {

using namespace std::chrono_literals;
using Phase = FinalizerStripReview::Phase;

class StuckObjectWritesTest : public dorvane::testing::SessionBench {
protected:
    StuckObjectWritesTest()
    {
        server.writeKubeconfig(kubeconfig);
        for (const char* text : {R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})",
                                 R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"held","namespace":"shop",
                                     "finalizers":["example.com/a","example.com/b","example.com/c"]}})"})
            server.seed(boost::json::parse(text).as_object());
        server.modify(key(), [](boost::json::object& o) {
            o["metadata"].as_object()["deletionTimestamp"] = "2026-01-02T03:04:05Z";
        });
        session = newSession();
        load(*session, "admin");
        EXPECT_TRUE(runUntil([&] { return connected(*session); }));
        model = StuckDeleteModel::create(session);
        sweep();
    }
    ~StuckObjectWritesTest() override
    {
        review.reset();
        detail.reset();
        model.reset();
        finish(session);
    }

    static kubetest::ObjectKey key() { return {{"", "configmaps"}, "shop", "held"}; }
    void sweep()
    {
        const auto before = model->lastScan();
        model->startScan();
        EXPECT_TRUE(runUntil([&] { return model->lastScan() != before && !model->isScanning(); }));
    }
    const StuckObject* held() const
    {
        for (const auto& object : model->found())
            if (object.name == "held")
                return &object;
        return nullptr;
    }
    std::vector<std::string> storedFinalizers() const
    {
        std::vector<std::string> out;
        if (auto stored = server.object(key()))
            for (const auto& f : stored->at("metadata").as_object().at("finalizers").as_array())
                out.emplace_back(f.as_string());
        return out;
    }

    std::shared_ptr<ClusterSession> session;
    std::shared_ptr<StuckDeleteModel> model;
    std::unique_ptr<StuckObjectDetailModel> detail;
    std::unique_ptr<FinalizerStripReview> review;
};

TEST_F(StuckObjectWritesTest, TheNudgeAnnotatesTheObjectItFoundAndSweepsAgain)
{
    ASSERT_TRUE(held());
    detail = std::make_unique<StuckObjectDetailModel>(model, held()->id);
    EXPECT_FALSE(detail->isActionBlocked());
    const auto before = model->lastScan();
    detail->nudge();
    ASSERT_TRUE(runUntil([&] { return !detail->nudgeOutcome().isInFlight() && model->lastScan() != before; }));
    EXPECT_EQ(detail->nudgeOutcome().kind(), writes::WriteOutcome::Kind::succeeded);
    const auto stored = server.object(key());
    const auto& annotations = stored->at("metadata").at("annotations").as_object();
    const std::string value(annotations.at(editing::MetadataEditorModel::nudgeAnnotationKey).as_string());
    EXPECT_TRUE(value.starts_with("nudge-1")) << value;
    EXPECT_EQ(value.size(), std::string("nudge-").size() + 13) << "milliseconds";

    // Recreated under its name since the sweep: the nudge names the old UID and is refused.
    server.remove(key());
    server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"held","namespace":"shop"}})")
                    .as_object());
    detail->nudge();
    ASSERT_TRUE(runUntil([&] { return detail->nudgeOutcome().isFailed(); }));
    EXPECT_TRUE(detail->nudgeOutcome().message().starts_with("Nudge failed: HTTP 422")) << detail->nudgeOutcome().message();
    EXPECT_FALSE(server.object(key())->at("metadata").as_object().contains("annotations"));
}

TEST_F(StuckObjectWritesTest, AReconnectBlocksBothActionsWithTheConnectionText)
{
    ASSERT_TRUE(held());
    detail = std::make_unique<StuckObjectDetailModel>(model, held()->id);
    review = std::make_unique<FinalizerStripReview>(model, *held());
    review->setAcknowledgedRisk(true);
    review->setSelected("example.com/a", true);
    review->setTypedName("held");
    EXPECT_FALSE(review->isRemoveDisabled());
    reload(*session);
    ASSERT_TRUE(runUntil([&] { return connected(*session); }));
    EXPECT_EQ(detail->blockedReason(), StuckObjectDetailModel::connectionChangedText);
    EXPECT_TRUE(review->isRemoveDisabled());
    server.clearRequests();
    detail->nudge();
    review->strip();
    runFor(200ms);
    for (const auto& request : server.requests())
        EXPECT_NE(request.method, "PATCH");
}

TEST_F(StuckObjectWritesTest, AStaleResourceVersionFailsWithTheServersTextAndResetsTheForm)
{
    ASSERT_TRUE(held());
    review = std::make_unique<FinalizerStripReview>(model, *held());
    server.modify(key(), [](boost::json::object& o) { o["data"] = boost::json::object{{"k", "v"}}; });
    review->setAcknowledgedRisk(true);
    review->setSelected("example.com/b", true);
    review->setTypedName("held");
    review->strip();
    ASSERT_TRUE(runUntil([&] { return review->phase() == Phase::failed; }));
    EXPECT_TRUE(review->failureText().starts_with("Strip failed: HTTP 422")) << review->failureText();
    EXPECT_NE(review->failureText().find("testing value /metadata/resourceVersion failed"), std::string::npos);
    EXPECT_TRUE(review->selected().empty());
    EXPECT_TRUE(review->typedName().empty());
    EXPECT_FALSE(review->acknowledgedRisk());
    EXPECT_TRUE(review->isRemoveDisabled());
    EXPECT_EQ(storedFinalizers().size(), 3u);
}

TEST_F(StuckObjectWritesTest, RemovingSomeFinalizersKeepsTheOthersAndRemovingAllLetsTheObjectGo)
{
    ASSERT_TRUE(held());
    review = std::make_unique<FinalizerStripReview>(model, *held());
    bool closed = false;
    boost::signals2::scoped_connection closing = review->closeRequested.connect([&] { closed = true; });
    review->setAcknowledgedRisk(true);
    review->setSelected("example.com/b", true);
    review->setTypedName("held");
    auto before = model->lastScan();
    review->strip();
    ASSERT_TRUE(runUntil([&] { return closed && model->lastScan() != before && !model->isScanning(); }));
    EXPECT_EQ(storedFinalizers(), (std::vector<std::string>{"example.com/a", "example.com/c"}));
    const auto& patch = server.requests();
    auto sent = std::find_if(patch.rbegin(), patch.rend(), [](const auto& r) { return r.method == "PATCH"; });
    ASSERT_NE(sent, patch.rend());
    EXPECT_EQ(sent->headers.at("content-type"), "application/json-patch+json");

    // The rescanned record, all ticked: the object goes and the sweep no longer lists it.
    ASSERT_TRUE(held());
    review = std::make_unique<FinalizerStripReview>(model, *held());
    closed = false;
    closing = review->closeRequested.connect([&] { closed = true; });
    review->setAcknowledgedRisk(true);
    for (const auto& finalizer : held()->finalizers)
        review->setSelected(finalizer, true);
    review->setTypedName("held");
    before = model->lastScan();
    review->strip();
    ASSERT_TRUE(runUntil([&] { return closed && model->lastScan() != before && !model->isScanning(); }));
    EXPECT_FALSE(server.object(key()));
    EXPECT_FALSE(held());
}

TEST_F(StuckObjectWritesTest, TheFormsTextsAndItsTypedNameFollowTheSelectionAndTheSafetyLevel)
{
    ASSERT_TRUE(held());
    review = std::make_unique<FinalizerStripReview>(model, *held());
    EXPECT_EQ(review->removeTitle(), "Remove finalizers");
    EXPECT_EQ(review->selectionSummary(), "Tick a finalizer to remove it.");
    EXPECT_EQ(review->shownCommandText(), "Select a finalizer to remove");
    EXPECT_NE(review->commandText().find(R"("value":["example.com/a","example.com/b","example.com/c"])"), std::string::npos)
        << "the copy of an empty selection keeps every finalizer";
    review->setSelected("example.com/b", true);
    EXPECT_EQ(review->removeTitle(), "Remove 1 finalizer");
    EXPECT_EQ(review->selectionSummary(), "1 removed, 2 will remain (the object stays terminating until those clear).");
    EXPECT_EQ(review->remainingFinalizers(), (std::vector<std::string>{"example.com/a", "example.com/c"}));
    const std::string uid = held()->id;
    const std::string version = *held()->resourceVersion;
    EXPECT_EQ(review->shownCommandText(),
              "kubectl patch configmap/held -n shop --type json -p '[{\"op\":\"test\",\"path\":\"/metadata/uid\",\"value\":\"" +
                  uid + "\"},{\"op\":\"test\",\"path\":\"/metadata/resourceVersion\",\"value\":\"" + version +
                  "\"},{\"op\":\"replace\",\"path\":\"/metadata/finalizers\",\"value\":[\"example.com/a\",\"example.com/c\"]}]'");
    review->setSelected("example.com/a", true);
    review->setSelected("example.com/c", true);
    EXPECT_EQ(review->removeTitle(), "Remove 3 finalizers");
    EXPECT_TRUE(review->selectionSummary().starts_with("All metadata finalizers will be cleared."));

    // Guarded: the exact name, case and spaces counted; relaxed: no name at all.
    review->setAcknowledgedRisk(true);
    EXPECT_TRUE(review->needsTypedName());
    for (const char* typed : {"", "Held", "held "}) {
        review->setTypedName(typed);
        EXPECT_TRUE(review->isRemoveDisabled()) << typed;
    }
    review->setTypedName("held");
    EXPECT_FALSE(review->isRemoveDisabled());
    review->setTypedName("");
    session->setSafetyLevel(SafetyLevel::relaxed);
    EXPECT_FALSE(review->needsTypedName());
    EXPECT_FALSE(review->isRemoveDisabled());
    review->setAcknowledgedRisk(false);
    EXPECT_TRUE(review->isRemoveDisabled());
}

// The copied lines, pasted into a shell and run by the machine's kubectl, do what the app does.
TEST_F(StuckObjectWritesTest, TheCopiedCommandLinesDoTheSameWithTheRealKubectl)
{
    if (access("/usr/bin/kubectl", X_OK) != 0)
        GTEST_SKIP() << "kubectl is not installed";
    ASSERT_TRUE(held());
    auto paste = [&](const std::string& command) {
        {
            std::ofstream out(folder / "command.sh");
            out << command << "\n";
        }
        const std::string run = "cd '" + folder.string() + "' && HOME='" + folder.string() + "' KUBECONFIG='" +
                                kubeconfig.string() + "' PATH=/usr/bin:/bin sh -c \"$(cat command.sh)\" > output.txt 2>&1";
        const int status = std::system(run.c_str());
        std::ifstream output(folder / "output.txt");
        std::stringstream text;
        text << output.rdbuf();
        return std::make_pair(status, text.str());
    };
    detail = std::make_unique<StuckObjectDetailModel>(model, held()->id);
    auto [annotated, annotateOutput] = paste(detail->nudgeCommand());
    EXPECT_EQ(annotated, 0) << annotateOutput;
    EXPECT_TRUE(server.object(key())->at("metadata").at("annotations").as_object().contains(
        editing::MetadataEditorModel::nudgeAnnotationKey));
    sweep();

    review = std::make_unique<FinalizerStripReview>(model, *held());
    review->setSelected("example.com/a", true);
    auto [patched, patchOutput] = paste(review->commandText());
    EXPECT_EQ(patched, 0) << patchOutput;
    EXPECT_EQ(storedFinalizers(), (std::vector<std::string>{"example.com/b", "example.com/c"}));
    // Run again, the line's resourceVersion test refuses it, as the app's patch would be refused.
    auto [again, againOutput] = paste(review->commandText());
    EXPECT_NE(again, 0);
    EXPECT_NE(againOutput.find("testing value /metadata/resourceVersion failed"), std::string::npos) << againOutput;

    sweep();
    review = std::make_unique<FinalizerStripReview>(model, *held());
    for (const auto& finalizer : held()->finalizers)
        review->setSelected(finalizer, true);
    auto [cleared, clearedOutput] = paste(review->commandText());
    EXPECT_EQ(cleared, 0) << clearedOutput;
    EXPECT_FALSE(server.object(key())) << "the last finalizer gone, the deletion finishes";
}

} // namespace
} // namespace dorvane::detector
