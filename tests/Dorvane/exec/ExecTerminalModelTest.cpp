#include "Dorvane/exec/ExecTerminalModel.h"

#include "Dorvane/streaming/KubeWebSocketError.h"
#include "tests/Dorvane/exec/ExecTerminalFakes.h"

#include <gtest/gtest.h>

namespace {

using dorvane::exec::ExecTerminalModel;
using TerminalPhase = ExecTerminalModel::Phase;
using TerminalPhaseKind = TerminalPhase::Kind;

class ExecTerminalModelTest : public exectest::ModelFixture {};

TEST_F(ExecTerminalModelTest, HiddenOutputUpToTheLimitIsKeptAndOneByteMoreEndsTheShell)
{
    auto transport = runShell();
    model->setVisible(false);
    transport->output(std::string(ExecTerminalModel::hiddenOutputLimit - 1, 'a'));
    transport->output("b");
    run();
    EXPECT_EQ(model->pendingOutputBytes(), ExecTerminalModel::hiddenOutputLimit);
    EXPECT_EQ(model->phase().kind, TerminalPhaseKind::running);

    transport->output("c");
    run();
    EXPECT_EQ(model->phase(), TerminalPhase::failed(ExecTerminalModel::hiddenOutputExceededText));
    EXPECT_EQ(model->pendingOutputBytes(), 0u);
    EXPECT_EQ(transport->closes, 1);
    model->setVisible(true);
    EXPECT_TRUE(screen.empty());
}

TEST_F(ExecTerminalModelTest, OutputBeforeTheTerminalHasASizeIsShownInOrderOnceItDoes)
{
    visit();
    connect();
    run();
    opens.back()->gate->putNow(1);
    run();
    auto transport = opens.back()->transport;
    transport->output("one ");
    run();
    EXPECT_EQ(model->pendingOutputBytes(), 4u);
    bindSurface();
    run();
    transport->output("two");
    run();
    EXPECT_EQ(screen, "one two");
    EXPECT_EQ(model->pendingOutputBytes(), 0u);
}

TEST_F(ExecTerminalModelTest, AShellThatExitsWhileHiddenShowsItsLastOutputWhenShownAgain)
{
    auto transport = runShell();
    model->setVisible(false);
    transport->output("bye\r\n");
    transport->exit({false, 3, "command terminated with non-zero exit code: exit code 3"});
    run();
    EXPECT_EQ(model->phase(), TerminalPhase::ended("exit 3"));
    EXPECT_TRUE(screen.empty());
    model->setVisible(true);
    EXPECT_EQ(screen, "bye\r\n");
}

// The phase's text comes from the exec events themselves, never from an exit number alone.
TEST_F(ExecTerminalModelTest, EndsWithTheTextOfHowTheStreamEnded)
{
    struct Case {
        const char* name;
        std::function<void(exectest::FakeTransport&)> end;
        TerminalPhase expected;
    };
    const std::vector<Case> cases{
        {"success", [](auto& t) { t.exit({true, 0, std::nullopt}); }, TerminalPhase::ended("exit 0")},
        {"code", [](auto& t) { t.exit({false, 137, "killed"}); }, TerminalPhase::ended("exit 137")},
        {"message only", [](auto& t) { t.exit({false, std::nullopt, "container not running"}); },
         TerminalPhase::ended("container not running")},
        {"no status", [](auto& t) { t.exit({}); }, TerminalPhase::ended("connection closed without exit status")},
        {"no exit event", [](auto& t) { t.events()->finish(); }, TerminalPhase::ended("connection closed")},
        {"broken stream",
         [](auto& t) { t.events()->finish(std::make_exception_ptr(std::runtime_error("Connection reset by peer"))); },
         TerminalPhase::failed("Connection reset by peer")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        opens.clear();
        model->reset();
        auto transport = runShell();
        item.end(*transport);
        run();
        EXPECT_EQ(model->phase(), item.expected);
        EXPECT_FALSE(model->hasTransport());
    }
}

TEST_F(ExecTerminalModelTest, AnAttemptThatFailsShowsTheErrorAndNothingRetries)
{
    visit();
    connect();
    run();
    opens.back()->failure = std::make_exception_ptr(dorvane::streaming::WebSocketError::upgradeDeclined(
        403, R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"pods \"web\" is forbidden: User \"jane\" cannot create resource \"pods/exec\"","code":403})"));
    opens.back()->gate->putNow(1);
    run();
    EXPECT_EQ(model->phase(), TerminalPhase::failed("WebSocket upgrade declined: HTTP 403: pods \"web\" is forbidden: User "
                                            "\"jane\" cannot create resource \"pods/exec\""));
    connect();
    run();
    EXPECT_EQ(opens.size(), 1u);
}

TEST_F(ExecTerminalModelTest, ALateAttemptAfterAContainerSwitchIsClosedAndLeavesTheNewAttemptAlone)
{
    visit({"app", "sidecar"});
    bindSurface();
    connect();
    run();
    auto first = opens.back();
    model->selectContainer("sidecar");
    bindSurface();
    connect();
    run();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens.back()->container, "sidecar");
    first->gate->putNow(1);
    run();
    EXPECT_EQ(first->transport->closes, 1);
    EXPECT_EQ(model->phase().kind, TerminalPhaseKind::connecting);
    opens.back()->gate->putNow(1);
    run();
    EXPECT_EQ(model->phase().kind, TerminalPhaseKind::running);
    first->transport->output("stale");
    run();
    EXPECT_TRUE(screen.empty());
}

TEST_F(ExecTerminalModelTest, KeysReachTheShellOnlyWhileItRunsAndIsShown)
{
    EXPECT_FALSE(model->controller()->onTransportWrite) << "no shell, no keys";
    auto transport = runShell();
    auto type = [&](std::string_view keys) {
        if (auto hook = model->controller()->onTransportWrite)
            hook(keys);
    };
    type("ls\r");
    model->setVisible(false);
    type("hidden");
    model->setVisible(true);
    transport->exit({true, 0, std::nullopt});
    run();
    type("after");
    EXPECT_EQ(transport->writes, (std::vector<std::string>{"ls\r"}));
}

TEST_F(ExecTerminalModelTest, SizesReachTheShellWhileShownAndAgainWhenShownAfterHiding)
{
    auto transport = runShell();
    EXPECT_FALSE(transport->sizes.empty());
    EXPECT_EQ(transport->sizes.back(), std::make_pair(80, 24));
    resizeSurface(132, 40);
    EXPECT_EQ(transport->sizes.back(), std::make_pair(132, 40));
    model->setVisible(false);
    const auto sent = transport->sizes.size();
    resizeSurface(100, 30);
    EXPECT_EQ(transport->sizes.size(), sent);
    model->setVisible(true);
    EXPECT_EQ(transport->sizes.back(), std::make_pair(100, 30));
}

TEST_F(ExecTerminalModelTest, ConnectsOnlyWhenVisitedIdleAndNotDisconnected)
{
    connect();
    run();
    EXPECT_TRUE(opens.empty()) << "before the tab was visited";
    visit();
    model->setDisconnected(true);
    connect();
    run();
    EXPECT_TRUE(opens.empty()) << "after Disconnect";
    model->setDisconnected(false);
    connect();
    connect();
    run();
    EXPECT_EQ(opens.size(), 1u) << "while connecting";
    opens.back()->gate->putNow(1);
    run();
    connect();
    run();
    EXPECT_EQ(opens.size(), 1u) << "while running";
    EXPECT_EQ(opens.back()->namespaceName, "default");
    EXPECT_EQ(opens.back()->pod, "web");
    EXPECT_EQ(opens.back()->container, "app");
}

TEST_F(ExecTerminalModelTest, RefusesAPodWithoutANamespaceOrWithNamesThatAreNotOneSegment)
{
    struct Case {
        std::string namespaceName, pod;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"", "web", ExecTerminalModel::namespaceUnknownText},
        {"..", "web", "Cannot open a shell: the namespace \"..\" is not a valid name."},
        {"default", "web/../../x", "Cannot open a shell: the pod name \"web/../../x\" is not a valid name."},
        {"default", "", "Cannot open a shell: the pod name \"\" is not a valid name."},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.namespaceName + "|" + item.pod);
        model->reset();
        visit();
        model->connectIfNeeded(config, item.namespaceName, item.pod, "app");
        run();
        EXPECT_EQ(model->phase(), TerminalPhase::failed(item.expected));
        EXPECT_TRUE(opens.empty());
    }
}

TEST_F(ExecTerminalModelTest, TheSameSelectionChangesNothingAndANewConnectionReopensInTheSameContainer)
{
    visit({"app", "sidecar"});
    model->selectContainer("sidecar");
    bindSurface();
    connect();
    run();
    opens.back()->gate->putNow(1);
    run();
    const auto generation = model->generation();
    const auto controller = model->controller();
    model->select(identity, connection);
    EXPECT_EQ(model->generation(), generation);
    EXPECT_EQ(model->phase().kind, TerminalPhaseKind::running);

    int newClient = 0;
    model->select(identity, &newClient);
    EXPECT_EQ(model->phase().kind, TerminalPhaseKind::idle);
    EXPECT_NE(model->controller(), controller) << "a clean screen";
    EXPECT_EQ(opens.back()->transport->closes, 1);
    EXPECT_EQ(model->container(), "sidecar");
    bindSurface();
    connect();
    run();
    EXPECT_EQ(opens.back()->container, "sidecar");

    model->setDisconnected(true);
    int thirdClient = 0;
    model->select(identity, &thirdClient);
    EXPECT_TRUE(model->disconnected()) << "a shell the user ended stays ended";
}

TEST_F(ExecTerminalModelTest, AdoptingContainersKeepsTheCurrentOneOrTakesTheFirst)
{
    visit({"app", "sidecar"});
    model->selectContainer("sidecar");
    const auto generation = model->generation();
    model->adoptContainers({"init", "sidecar"});
    EXPECT_EQ(model->container(), "sidecar");
    EXPECT_EQ(model->generation(), generation);
    model->adoptContainers({"web"});
    EXPECT_EQ(model->container(), "web");
    model->adoptContainers({});
    EXPECT_EQ(model->container(), "");
}

TEST_F(ExecTerminalModelTest, AnotherSelectionEndsTheShellAndStartsClean)
{
    auto transport = runShell();
    model->setDisconnected(true);
    model->select({"kind-dev", "pods", "uid-other"}, connection);
    EXPECT_EQ(transport->closes, 1);
    EXPECT_EQ(model->phase().kind, TerminalPhaseKind::idle);
    EXPECT_FALSE(model->wasVisited());
    EXPECT_FALSE(model->disconnected());
    EXPECT_EQ(model->container(), "");
    EXPECT_TRUE(model->isSelected({"kind-dev", "pods", "uid-other"}));
}

TEST_F(ExecTerminalModelTest, ReleasingTheModelClosesItsShell)
{
    auto transport = runShell();
    model.reset();
    run();
    EXPECT_EQ(transport->closes, 1);
}

} // namespace
