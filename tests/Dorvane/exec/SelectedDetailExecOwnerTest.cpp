#include "Dorvane/exec/SelectedDetailExecOwner.h"

#include "tests/Dorvane/exec/ExecTerminalFakes.h"

#include <gtest/gtest.h>

namespace {

using dorvane::watch::DetailIdentity;
using dorvane::exec::ExecTerminalModel;
using dorvane::exec::SelectedDetailExecOwner;
using Kind = ExecTerminalModel::Phase::Kind;

class SelectedDetailExecOwnerTest : public exectest::ModelFixture {
protected:
    SelectedDetailExecOwner owner{model};
    DetailIdentity other{"kind-dev", "pods", "uid-other"};
    SelectedDetailExecOwner::Lease detailLease = SelectedDetailExecOwner::makeLease();
    SelectedDetailExecOwner::Lease execLease = SelectedDetailExecOwner::makeLease();

    // The window shows the pod's inspector and its Exec tab with a running shell.
    std::shared_ptr<exectest::FakeTransport> showRunningShell()
    {
        owner.update(identity, connection, true);
        owner.setPresentationAvailable(true);
        owner.beginPresentation(identity, detailLease);
        owner.showExec(identity, execLease);
        model->adoptContainers({"app"});
        bindSurface();
        connect();
        run();
        opens.back()->gate->putNow(1);
        run();
        EXPECT_EQ(model->phase().kind, Kind::running);
        return opens.back()->transport;
    }
};

TEST_F(SelectedDetailExecOwnerTest, AFreshOwnerCannotPresentUntilTheWindowShowsItsInspector)
{
    EXPECT_FALSE(owner.presentationAvailable());
    EXPECT_TRUE(owner.targetResolved());
    owner.update(identity, connection, true);
    EXPECT_FALSE(owner.canPresent(identity, connection));
    owner.setPresentationAvailable(true);
    EXPECT_TRUE(owner.canPresent(identity, connection));
    EXPECT_FALSE(owner.canPresent(other, connection));
    int otherClient = 0;
    EXPECT_FALSE(owner.canPresent(identity, &otherClient));
}

TEST_F(SelectedDetailExecOwnerTest, TheShellSurvivesTabSwitchesAndInspectorHiding)
{
    auto transport = showRunningShell();
    owner.hideExec(identity, execLease);
    EXPECT_FALSE(model->isVisible());
    auto back = SelectedDetailExecOwner::makeLease();
    owner.showExec(identity, back);
    EXPECT_TRUE(model->isVisible());
    owner.setPresentationAvailable(false);
    owner.endPresentation(identity, false, detailLease);
    EXPECT_FALSE(model->isVisible());
    EXPECT_EQ(model->phase().kind, Kind::running);
    EXPECT_EQ(transport->closes, 0);
}

TEST_F(SelectedDetailExecOwnerTest, AnOlderViewLeavingAfterANewerOneCameLeavesTheTerminalShown)
{
    showRunningShell();
    auto newer = SelectedDetailExecOwner::makeLease();
    owner.showExec(identity, newer);
    owner.hideExec(identity, execLease);
    EXPECT_TRUE(model->isVisible());
    auto newerDetail = SelectedDetailExecOwner::makeLease();
    owner.beginPresentation(identity, newerDetail);
    owner.endPresentation(identity, true, detailLease);
    EXPECT_TRUE(model->isVisible());
    EXPECT_TRUE(owner.target()) << "a stale standalone lease releases nothing";
}

TEST_F(SelectedDetailExecOwnerTest, ShowExecNeedsTheInspectorTheResolvedTargetAndTheSameIdentity)
{
    owner.update(identity, connection, true);
    owner.showExec(identity, execLease);
    EXPECT_FALSE(model->isVisible()) << "inspector hidden";
    owner.setPresentationAvailable(true);
    owner.update(identity, connection, false);
    owner.showExec(identity, execLease);
    EXPECT_FALSE(model->isVisible()) << "unresolved";
    owner.update(identity, connection, true);
    owner.showExec(other, execLease);
    EXPECT_FALSE(model->isVisible()) << "another identity";
    owner.showExec(identity, execLease);
    EXPECT_TRUE(model->isVisible());
}

TEST_F(SelectedDetailExecOwnerTest, AnotherSelectionEndsTheShellAndClearsBothLeases)
{
    auto transport = showRunningShell();
    owner.update(other, connection, true);
    EXPECT_EQ(transport->closes, 1);
    EXPECT_FALSE(owner.presentationLease());
    EXPECT_FALSE(owner.execLease());
    EXPECT_TRUE(model->isSelected(other));
    owner.update(std::nullopt, connection, true);
    EXPECT_FALSE(model->selection());
}

TEST_F(SelectedDetailExecOwnerTest, AReconnectKeepsTheLeasesAndTheContainerAndReopens)
{
    auto transport = showRunningShell();
    int newClient = 0;
    owner.update(identity, &newClient, true);
    EXPECT_EQ(transport->closes, 1);
    EXPECT_EQ(owner.presentationLease(), detailLease);
    EXPECT_EQ(owner.execLease(), execLease);
    EXPECT_EQ(model->container(), "app");
    EXPECT_EQ(model->phase().kind, Kind::idle);
}

TEST_F(SelectedDetailExecOwnerTest, AnUnresolvedTargetHidesTheShellAndAbandonsAnAttempt)
{
    owner.update(identity, connection, true);
    owner.setPresentationAvailable(true);
    owner.showExec(identity, execLease);
    model->adoptContainers({"app"});
    connect();
    run();
    owner.update(identity, connection, false);
    EXPECT_FALSE(model->isVisible());
    EXPECT_EQ(model->phase().kind, Kind::idle);
    opens.back()->gate->putNow(1);
    run();
    EXPECT_EQ(opens.back()->transport->closes, 1);
}

TEST_F(SelectedDetailExecOwnerTest, ReleaseEndsTheShellAndAStandalonePresentationReleasesOnLeaving)
{
    auto transport = showRunningShell();
    owner.endPresentation(identity, true, detailLease);
    EXPECT_EQ(transport->closes, 1);
    EXPECT_FALSE(owner.target());
    EXPECT_FALSE(owner.presentationAvailable());
    EXPECT_FALSE(owner.canPresent(identity, connection));

    SelectedDetailExecOwner empty{ExecTerminalModel::create()};
    empty.setPresentationAvailable(true);
    empty.release();
    EXPECT_FALSE(empty.presentationAvailable());
}

} // namespace
