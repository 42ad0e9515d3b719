#include "Platform/ui/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

namespace dorvane::ui {

void revealInFileManager(const std::filesystem::path& file)
{
    const QUrl item = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    auto call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{item.toString()} << QString();
    auto* reply = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(reply, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* answered) {
        if (answered->isError())
            QDesktopServices::openUrl(folder);
        answered->deleteLater();
    });
}

} // namespace dorvane::ui
