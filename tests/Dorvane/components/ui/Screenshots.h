// Saves what a widget shows as a PNG under the build's test-artifacts folder, so that a person can
// look at every screen after a test run. Shared by the view tests of every area.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace dorvane::test {

// DORVANE_TEST_ARTIFACTS_DIR when set, else <build>/test-artifacts: the test programs live in
// <build>/tests. Found at run time, so that no compiled file holds the checkout's path and every
// checkout's build shares the compiler cache.
inline QString testArtifactsFolder()
{
    const QString configured = qEnvironmentVariable("DORVANE_TEST_ARTIFACTS_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../test-artifacts"));
}

// Lays `widget` out, grabs it and writes <artifacts>/<subfolder>/<name>.png; returns the file's path,
// or an empty text when it could not be written.
inline QString saveScreenshot(QWidget* widget, const QString& subfolder, const QString& name)
{
    widget->ensurePolished();
    if (QLayout* layout = widget->layout())
        layout->activate();
    QApplication::processEvents();
    const QString folder = QDir(testArtifactsFolder()).filePath(subfolder);
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

} // namespace dorvane::test
