#include "SorinexUiTestSupport.h"

#include "Sorinex/SorinexLocalPTYWorkspace.h"
#include "Sorinex/ui/SorinexTerminalView.h"
#include "Sorinex/ui/SurfaceContainerView.h"
#include "tests/Dorvane/components/ui/Screenshots.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace sorinex {
namespace {

using namespace sorinex::testing;

// Passes through to a real local process and counts the resizes it is asked for.
struct CountingTransport : SorinexTerminalTransport {
    CountingTransport(std::unique_ptr<SorinexTerminalTransport> inner, std::vector<SorinexTransportSize>& resizes)
        : inner(std::move(inner)), resizes(resizes)
    {
    }
    void write(std::string bytes) override { inner->write(std::move(bytes)); }
    void resize(SorinexTransportSize size) override
    {
        resizes.push_back(size);
        inner->resize(size);
    }
    void terminate() override { inner->terminate(); }
    void outputConsumed(std::size_t bytes) override { inner->outputConsumed(bytes); }
    std::unique_ptr<SorinexTerminalTransport> inner;
    std::vector<SorinexTransportSize>& resizes;
};

struct LocalShellTest : ::testing::Test {
    void SetUp() override
    {
        auto executor = mainExecutor();
        controller = SorinexTerminalController::create(executor);
        SorinexProcessSpec spec{"/bin/sh", {}, {{"PS1", "sx>"}, {"ENV", ""}}, QDir::tempPath().toStdString()};
        workspace = std::make_unique<SorinexLocalPTYWorkspace>(spec, controller, executor,
            [this](const SorinexProcessSpec& s, SorinexTransportSize size, SorinexTransportEvents events) {
                auto local = SorinexLocalPTYWorkspace::localProcessFactory()(s, size, std::move(events));
                return std::make_unique<CountingTransport>(std::move(local), resizes);
            });
        view = std::make_unique<SorinexTerminalView>(controller, true, SorinexTerminalAppearance::defaultAppearance());
        view->resize(800, 480);
        view->show();
        ASSERT_TRUE(runUntil([&] { return view->surfaceView()->isIOReady(); }));
        workspace->start();
        ASSERT_TRUE(workspace->isRunning()) << workspace->statusMessage();
        ASSERT_TRUE(waitForScreen("sx>"));
    }
    void TearDown() override
    {
        view.reset();
        workspace.reset();
    }

    std::string screen() const { return controller->visibleText().value_or(""); }
    bool waitForScreen(const std::string& text)
    {
        return runUntil([&] { return screen().find(text) != std::string::npos; });
    }
    void type(const QString& text) { typeText(view->surfaceView(), text); }
    void enter() { pressKey(view->surfaceView(), Qt::Key_Return, Qt::NoModifier, "\r"); }
    engine::EngineSurface& surface() const { return *view->surfaceView()->surface(); }
    QColor cellColor(int row, int column)
    {
        auto image = view->grab().toImage();
        auto size = surface().size();
        return image.pixelColor(int((column + 0.5) * size.cellWidthPixels), int((row + 0.5) * size.cellHeightPixels));
    }
    int rowOf(const std::string& text) const
    {
        auto lines = screen();
        int row = 0;
        std::size_t at = 0;
        while (true) {
            auto end = lines.find('\n', at);
            if (lines.substr(at, end - at).find(text) != std::string::npos)
                return row;
            if (end == std::string::npos)
                return -1;
            at = end + 1;
            ++row;
        }
    }

    std::shared_ptr<SorinexTerminalController> controller;
    std::unique_ptr<SorinexLocalPTYWorkspace> workspace;
    std::unique_ptr<SorinexTerminalView> view;
    std::vector<SorinexTransportSize> resizes;
};

TEST_F(LocalShellTest, TypedCommandsRunAndTheirOutputIsDrawn)
{
    type("echo hel");
    type("lo-world");
    enter();
    ASSERT_TRUE(waitForScreen("\nhello-world"));
    auto image = view->grab().toImage();
    auto folder = QDir(dorvane::test::testArtifactsFolder()).filePath("sorinex");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + "/local-shell.png"));
    // Something other than the background was painted where the output is.
    int row = rowOf("hello-world");
    ASSERT_GE(row, 0);
    auto cell = surface().size();
    auto background = surface().backgroundColor();
    QColor backgroundColor(background.red, background.green, background.blue);
    bool inked = false;
    for (int x = 0; x < int(cell.cellWidthPixels * 11) && !inked; ++x)
        for (int y = int(row * cell.cellHeightPixels); y < int((row + 1) * cell.cellHeightPixels) && !inked; ++y)
            inked = image.pixelColor(x, y) != backgroundColor;
    EXPECT_TRUE(inked);
}

TEST_F(LocalShellTest, ControlCAndArrowsReachTheShellAsTheirBytes)
{
    type("cat -v");
    enter();
    ASSERT_TRUE(runUntil([&] { return screen().find("cat -v\n") != std::string::npos; }));
    pressKey(view->surfaceView(), Qt::Key_Up);
    pressKey(view->surfaceView(), Qt::Key_Right);
    enter();
    ASSERT_TRUE(waitForScreen("^[[A^[[C"));
    pressKey(view->surfaceView(), Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    // The interrupted cat gives the prompt back; only then is typing safe from the tty's flush.
    ASSERT_TRUE(runUntil([&] {
        auto text = screen();
        return text.find("^C") != std::string::npos && text.rfind("sx>") > text.find("^C");
    })) << screen();
    type("echo after");
    enter();
    ASSERT_TRUE(waitForScreen("\nafter")) << screen();
}

TEST_F(LocalShellTest, ResizingReportsTheNewSizeToThePtyOnce)
{
    ASSERT_TRUE(runUntil([&] { return !resizes.empty() || workspace->terminalSize(); }));
    runFor(300);
    resizes.clear();
    auto cell = surface().size();
    view->resize(int(cell.cellWidthPixels * 91 + 2), int(cell.cellHeightPixels * 27 + 2));
    ASSERT_TRUE(runUntil([&] { return !resizes.empty(); }));
    runFor(400);
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes[0], (SorinexTransportSize{91, 27}));
    type("stty size");
    enter();
    ASSERT_TRUE(waitForScreen("\n27 91"));
}

TEST_F(LocalShellTest, AlternateScreenAndRichColoursRender)
{
    type("printf 'MAIN\\n'");
    enter();
    ASSERT_TRUE(waitForScreen("\nMAIN"));
    // Full-screen program: alternate screen, a 256-colour and a truecolour cell, then back.
    type("printf '\\033[?1049h\\033[H\\033[48;5;21m  \\033[48;2;255;0;128m  \\033[0m ALT'; read x; printf '\\033[?1049l'");
    enter();
    // The echoed command line holds "ALT" too: wait for the program's own screen.
    ASSERT_TRUE(runUntil([&] { return surface().isAlternateScreen() && screen().find("ALT") != std::string::npos; }));
    EXPECT_EQ(screen().find("MAIN"), std::string::npos);
    ASSERT_TRUE(runUntil([&] { return cellColor(0, 0) == QColor(0, 0, 255); }));
    EXPECT_EQ(cellColor(0, 3), QColor(255, 0, 128));
    auto folder = QDir(dorvane::test::testArtifactsFolder()).filePath("sorinex");
    QDir().mkpath(folder);
    view->grab().save(folder + "/alternate-screen.png");
    enter();
    ASSERT_TRUE(runUntil([&] { return !surface().isAlternateScreen(); }));
    EXPECT_TRUE(waitForScreen("MAIN"));
}

TEST_F(LocalShellTest, ExitingTheShellReportsItsCode)
{
    type("exit 5");
    enter();
    ASSERT_TRUE(runUntil([&] { return workspace->lastExitCode().has_value(); }));
    EXPECT_EQ(workspace->lastExitCode(), 5);
    EXPECT_EQ(workspace->statusMessage(), "Local shell exited with code 5.");
}

} // namespace
} // namespace sorinex
