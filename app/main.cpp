// Dorvane: one window per kubeconfig context, kept current by watches against its API server.
#include "Dorvane/shell/ui/ClusterWindow.h"
#include "Dorvane/shell/ui/DorvaneApp.h"
#include "TerminationSignals.h"
#include "DorvaneVersion.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/system/EnvironmentVariables.h"
#include "Platform/ui/QtMainExecutor.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QIcon>
#include <QTableView>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Dorvane");
    QApplication::setApplicationVersion(QString::fromUtf8(dorvane::dorvaneReleaseVersion.data(),
                                                          int(dorvane::dorvaneReleaseVersion.size())));
    QApplication::setDesktopFileName("dorvane");
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName("breeze");
    // The last window closed ends the process; the services go with it.
    QApplication::setQuitOnLastWindowClosed(true);

    TerminationSignals termination;
    dorvane::ui::QtMainLoop mainLoop;
    dorvane::async::ScopedMainExecutor mainExecutor(boost::asio::any_io_executor(mainLoop.executor()));

    int status = 0;
    {
        dorvane::shell::ui::DorvaneApp::Options options;
        options.services.environment = dorvane::EnvironmentVariables::current();
        options.services.releaseVersion = std::string(dorvane::dorvaneReleaseVersion);
        options.modes = {dorvane::shell::WindowMode::firehose, dorvane::shell::WindowMode::certificates,
                         dorvane::shell::WindowMode::helm, dorvane::shell::WindowMode::detector,
                         dorvane::shell::WindowMode::topology};
        dorvane::shell::ui::DorvaneApp app(std::move(options));
        app.openDefaultWindowWhenRead([](dorvane::shell::ui::ClusterWindow* window) {
            // Launchers and the demo read these lines: the window is up, then its table has rows.
            QTimer::singleShot(0, window, [window] {
                std::printf("dorvane: window \"%s\" shown\n", window->context().c_str());
                std::fflush(stdout);
            });
            auto* firstRows = new QTimer(window);
            QObject::connect(firstRows, &QTimer::timeout, window, [window, firstRows] {
                QTableView* rows = nullptr;
                for (auto* table : window->findChildren<QTableView*>())
                    if (table->isVisible() && table->model() && table->model()->rowCount() > 0)
                        rows = table;
                if (!rows)
                    return;
                std::printf("dorvane: window \"%s\" shows %d rows in \"%s\"\n", window->context().c_str(),
                            rows->model()->rowCount(), rows->accessibleName().toUtf8().constData());
                std::fflush(stdout);
                firstRows->deleteLater();
            });
            firstRows->start(100);
        });
        status = QApplication::exec();
    }
    return status;
}
