// The real executable on a virtual X display, started as the demo starts it: on the test API server,
// with its preferences in a temporary folder.
#include "tests/Dorvane/shell/ui/ShellUiTestSupport.h"

#include "Platform/async/HandOver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <csignal>

namespace {

using namespace dorvane::shell::testing;

// An X window dump (as xwd writes it) of a true-colour screen of depth 24, read into an image.
QImage readWindowDump(const QByteArray& data)
{
    if (data.size() < 100)
        return {};
    auto field = [&](int index) { return qFromBigEndian<quint32>(data.constData() + 4 * index); };
    const quint32 headerSize = field(0);
    const quint32 width = field(4);
    const quint32 height = field(5);
    const quint32 byteOrder = field(7);
    const quint32 bitsPerPixel = field(11);
    const quint32 bytesPerLine = field(12);
    const quint32 colours = field(19);
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    // Pixels of 3 or 4 bytes as bits_per_pixel says; a line may be padded beyond them.
    const quint32 stride = bitsPerPixel / 8;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 ||
        bytesPerLine < width * stride || start + qint64(bytesPerLine) * height > data.size())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uchar*>(data.constData() + start + qint64(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const uchar* pixel = line + stride * x;
            // LSBFirst: blue, green, red (and padding); MSBFirst the other way round.
            const int red = byteOrder == 0 ? pixel[2] : pixel[stride - 3];
            const int green = byteOrder == 0 ? pixel[1] : pixel[stride - 2];
            const int blue = byteOrder == 0 ? pixel[0] : pixel[stride - 1];
            out[x] = qRgb(red, green, blue);
        }
    }
    return image;
}

class ApplicationUnderXvfbTest : public ShellBench {};

TEST_F(ApplicationUnderXvfbTest, OpensTheDefaultContextsWindowAndExitsCleanlyWhenClosed)
{
#if defined(DORVANE_THREAD_SANITIZER)
    // QProcess starts its children with a clone that shares this process's memory, which ThreadSanitizer
    // takes for a fork: it stops checking the starting thread, and ends the process at its next new thread.
    GTEST_SKIP() << "QProcess's children end ThreadSanitizer's checks of this test program";
#endif
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
    const QString xwd = QStandardPaths::findExecutable("xwd");
    if (xvfb.isEmpty() || xwininfo.isEmpty() || xwd.isEmpty())
        GTEST_SKIP() << "Xvfb, xwininfo or xwd is not installed (Debian packages xvfb, x11-utils, x11-apps); "
                        "the real application is not started";

    QProcess display;
    display.setProgram(xvfb);
    display.setArguments({"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
    display.start();
    ASSERT_TRUE(display.waitForStarted(10000));
    ASSERT_TRUE(runUntil([&] { return display.canReadLine() || display.state() != QProcess::Running; }, 20000));
    const QString number = QString::fromUtf8(display.readLine()).trimmed();
    ASSERT_FALSE(number.isEmpty()) << "Xvfb named no display";
    const QString displayName = ":" + number;

    QProcess dorvane;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", displayName);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("KUBECONFIG", QString::fromStdString(kubeconfig.string()));
    environment.insert("HOME", QString::fromStdString(folder.string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder / "config").string()));
    environment.remove("DORVANE_APPCAST_URL");
    // A sanitizer build reports leaks at exit; the platform's libraries keep caches they never free.
    const auto suppressions = folder / "lsan.supp";
    {
        std::ofstream out(suppressions);
        for (const char* library : {"libfontconfig", "libQt6Gui", "libQt6Core", "libQt6XcbQpa", "libQt6DBus",
                                    "libxcb", "libdbus", "libX11", "libxkbcommon", "libglib"})
            out << "leak:" << library << "\n";
    }
    environment.insert("LSAN_OPTIONS", QString::fromStdString("suppressions=" + suppressions.string()));
    dorvane.setProcessEnvironment(environment);
    dorvane.setProgram(DORVANE_APP_PATH);
    dorvane.start();
    ASSERT_TRUE(dorvane.waitForStarted(10000));
    QByteArray output;
    ASSERT_TRUE(runUntil([&] {
        output += dorvane.readAllStandardOutput();
        return output.contains("shown") || dorvane.state() != QProcess::Running;
    }, 60000)) << dorvane.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains("dorvane: window \"admin\" shown")) << output.toStdString();

    // The window manager-less display lists the top-level window under its title.
    QString tree;
    ASSERT_TRUE(runUntil([&] {
        QProcess list;
        list.start(xwininfo, {"-display", displayName, "-root", "-tree"});
        list.waitForFinished(10000);
        tree = QString::fromUtf8(list.readAllStandardOutput());
        return tree.contains("\"admin\"");
    }, 30000)) << tree.toStdString();

    runFor(2000); // let it connect and draw the catalogue
    QProcess dump;
    dump.start(xwd, {"-display", displayName, "-root", "-silent"});
    ASSERT_TRUE(dump.waitForFinished(20000));
    const QByteArray dumped = dump.readAllStandardOutput();
    const QImage screen = readWindowDump(dumped);
    ASSERT_FALSE(screen.isNull()) << "xwd gave no readable dump (" << dumped.size() << " bytes; "
                                  << dump.readAllStandardError().toStdString() << ")";
    const QString folderName = QDir(dorvane::test::testArtifactsFolder()).filePath("shell");
    QDir().mkpath(folderName);
    EXPECT_TRUE(screen.save(folderName + "/application-under-xvfb.png"));

    // Closing: the same path as closing the last window (the launcher's signal closes every window).
    ::kill(static_cast<pid_t>(dorvane.processId()), SIGTERM);
    ASSERT_TRUE(dorvane.waitForFinished(30000));
    EXPECT_EQ(dorvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dorvane.exitCode(), 0) << dorvane.readAllStandardError().toStdString();
    display.terminate();
    display.waitForFinished(10000);
}

} // namespace
