// What the shell's widget tests share: one application with the Qt main executor for the process,
// the test API server with a kubeconfig and user defaults in a temporary folder, waits on the
// event loop, lookups by accessible name, and screenshots under the build's test-artifacts/shell.
#pragma once

#include "Dorvane/shell/WindowMode.h"
#include "Dorvane/shell/ui/DorvaneApp.h"
#include "DorvaneVersion.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/ui/QtMainExecutor.h"
#include "tests/Dorvane/components/ui/ComponentTestSupport.h"
#include "tests/Dorvane/components/ui/Screenshots.h"
#include "tests/support/TestApiServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace dorvane::shell::testing {

// The view tests' one application (style, font and palette fixed for screenshots), with the Qt
// main executor installed once for the process.
inline QApplication& application()
{
    auto& app = dorvane::test::uiApplication();
    static auto* loop = new dorvane::ui::QtMainLoop();
    static auto* installed = new dorvane::async::ScopedMainExecutor(boost::asio::any_io_executor(loop->executor()));
    (void)installed;
    QIcon::setThemeName("breeze");
    return app;
}

inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline void runFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

/// The first descendant of `root` of type T with that accessible name.
template <typename T = QWidget>
T* findByName(QWidget* root, const QString& name)
{
    return dorvane::test::findByAccessibleName<T>(root, name);
}

/// Whether `root` shows a label of exactly that text, as the user reads it.
inline bool showsText(QWidget* root, const QString& text)
{
    for (auto* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    }
    return false;
}

/// The text of the first label `root` shows that begins with `start`; empty when none does.
inline QString shownTextStartingWith(QWidget* root, const QString& start)
{
    for (auto* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && label->text().startsWith(start))
            return label->text();
    }
    return {};
}

inline void saveScreenshot(QWidget* widget, const std::string& name)
{
    widget->repaint();
    QApplication::processEvents();
    EXPECT_FALSE(dorvane::test::saveScreenshot(widget, "shell", QString::fromStdString(name)).isEmpty()) << name;
}

class ShellBench : public ::testing::Test {
protected:
    explicit ShellBench(kubetest::ServerOptions options = demoOptions()) : server(options)
    {
        application();
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("dorvane-shell-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        kubeconfig = folder / "config";
        server.writeKubeconfig(kubeconfig);
    }

    ~ShellBench() override
    {
        app.reset();
        // Teardown of the sessions finishes on the loop.
        runUntil([&] { return server.openWatches() == 0; }, 10000);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static kubetest::ServerOptions demoOptions()
    {
        kubetest::ServerOptions options;
        options.scenario = "demo";
        return options;
    }

    /// The application with the panes of `modes` installed.
    ui::DorvaneApp& makeApp(std::vector<WindowMode> modes = {})
    {
        ui::DorvaneApp::Options options;
        options.modes = std::move(modes);
        options.services.environment =
            EnvironmentVariables({{"KUBECONFIG", kubeconfig.string()}, {"HOME", folder.string()}});
        options.services.defaultsFile = folder / "defaults.json";
        options.services.releaseVersion = std::string(dorvaneReleaseVersion);
        app = std::make_unique<ui::DorvaneApp>(std::move(options));
        return *app;
    }

    /// The default context's window, opened once the kubeconfig has been read.
    ui::ClusterWindow* openDefault(ui::DorvaneApp& application)
    {
        ui::ClusterWindow* opened = nullptr;
        application.openDefaultWindowWhenRead([&](ui::ClusterWindow* window) { opened = window; });
        runUntil([&] { return opened != nullptr; }, 20000);
        return opened;
    }

    /// The default context's window of an application with `mode` installed, shown at a size its
    /// panes fit, connected and in front; null when it does not get there.
    ui::ClusterWindow* openConnectedWindow(WindowMode mode)
    {
        auto& application = makeApp();
        application.services().modes().install(mode);
        auto* window = openDefault(application);
        if (!window)
            return nullptr;
        window->resize(1400, 860);
        window->show();
        if (!runUntil([&] { return connected(*window); }))
            return nullptr;
        focus(window);
        return window;
    }

    static bool connected(ui::ClusterWindow& window)
    {
        auto* session = window.session();
        return session && session->phase() == ClusterSession::ConnectionPhase::connected() &&
               session->discoveryComplete();
    }

    // Brings the window in front with keyboard focus, as a click on it would.
    static bool focus(QWidget* window)
    {
        window->show();
        window->raise();
        window->activateWindow();
        return runUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 5000);
    }

    /// The default context's window at `size`, with `mode` installed, once connected: focused and
    /// switched to the mode by its shortcut, Ctrl+Alt+`digit`, as the View menu's item has it.
    /// `shown` tells when the mode's pane is up; null when the window never connected.
    ui::ClusterWindow* openInMode(WindowMode mode, Qt::Key digit, QSize size,
                                  const std::function<bool(ui::ClusterWindow&)>& shown)
    {
        auto& application = makeApp();
        application.services().modes().install(mode);
        auto* window = openDefault(application);
        if (!window)
            return nullptr;
        window->resize(size);
        window->show();
        if (!runUntil([&] { return connected(*window); }))
            return nullptr;
        focus(window);
        QTest::keyClick(window, digit, Qt::ControlModifier | Qt::AltModifier);
        runUntil([&] { return shown(*window); }, 5000);
        return window;
    }

    std::string kubeconfigText() const
    {
        std::ifstream in(kubeconfig, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void writeKubeconfig(const std::string& text) const
    {
        const auto temporary = folder / ".config.tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
        }
        std::filesystem::rename(temporary, kubeconfig);
    }

    kubetest::TestApiServer server;
    std::filesystem::path folder;
    std::filesystem::path kubeconfig;
    std::unique_ptr<ui::DorvaneApp> app;
};

} // namespace dorvane::shell::testing
