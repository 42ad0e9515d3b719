#include "Sorinex/ui/SorinexRuntime.h"

#include "Sorinex/SorinexInputTrace.h"
#include "Sorinex/engine/Engine.h"
#include "Sorinex/ui/SurfaceContainerView.h"
#include "Sorinex/ui/SurfaceKeyInput.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

namespace sorinex {
namespace {

bool askBeforePasting(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Paste"),
        QObject::tr("The text you are pasting holds line breaks or control characters, so it may run "
                    "commands as soon as it is pasted. Paste it anyway?"),
        QMessageBox::Cancel, parent);
    box.addButton(QObject::tr("Paste"), QMessageBox::AcceptRole);
    box.setDetailedText(text);
    return box.exec() != QMessageBox::Cancel;
}

QClipboard::Mode clipboardMode(engine::ClipboardKind kind)
{
    return kind == engine::ClipboardKind::selection ? QClipboard::Selection : QClipboard::Clipboard;
}

SurfaceContainerView* viewOf(void* userdata)
{
    return static_cast<SurfaceContainerView*>(userdata);
}

} // namespace

SorinexRuntime& SorinexRuntime::shared()
{
    static auto* runtime = new SorinexRuntime();
    return *runtime;
}

SorinexRuntime::SorinexRuntime() : pasteConfirmer(askBeforePasting), debugInputLogging_(inputTracingRequested())
{
    // The desktop has no activation policy to change: a Qt application is already a regular one.
    if (debugInputLogging_)
        qApp->installEventFilter(this);
    if (engine::initialize(0, nullptr) != 0)
        return;
    config_ = engine::EngineConfig::create();
    if (!config_)
        return;
    config_->loadDefaultFiles();
    config_->finalize();
    followInterfaceFont();
    app_ = engine::EngineApp::create(hostCallbacks(), config_.get());
    if (app_)
        app_->setFocus(QGuiApplication::applicationState() == Qt::ApplicationActive);

    tickTimer_.setInterval(1000 / 60);
    connect(&tickTimer_, &QTimer::timeout, this, [this] {
        if (app_)
            app_->tick();
    });
    tickTimer_.start();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (app_)
            app_->setFocus(state == Qt::ApplicationActive);
    });
}

SorinexRuntime::~SorinexRuntime()
{
    tickTimer_.stop();
    app_.reset();
    config_.reset();
}

bool SorinexRuntime::followInterfaceFont()
{
    double points = QApplication::font().pointSizeF();
    if (!config_ || config_->fileSetsFontSize() || !(points > 0) || points == config_->fontSize())
        return false;
    config_->setFontSize(points);
    if (app_)
        app_->updateConfig(*config_);
    return true;
}

void SorinexRuntime::scheduleWakeupTick()
{
    if (hasPendingWakeupTick_)
        return;
    hasPendingWakeupTick_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            hasPendingWakeupTick_ = false;
            ++wakeupTicks_;
            if (app_)
                app_->tick();
        },
        Qt::QueuedConnection);
}

engine::HostCallbacks SorinexRuntime::hostCallbacks()
{
    engine::HostCallbacks callbacks;
    callbacks.userdata = this;
    auto* clipboard = QGuiApplication::clipboard();
    callbacks.supportsSelectionClipboard = clipboard && clipboard->supportsSelection();
    callbacks.wakeup = [](void* userdata) {
        if (!userdata)
            return;
        auto* runtime = static_cast<SorinexRuntime*>(userdata);
        // The engine may wake us from any thread: hop to the main thread first.
        QMetaObject::invokeMethod(runtime, [runtime] { runtime->scheduleWakeupTick(); }, Qt::QueuedConnection);
    };
    callbacks.action = [](engine::EngineApp&, const engine::Action&) { return true; };
    callbacks.readClipboard = [](void* userdata, engine::ClipboardKind kind, engine::ClipboardRequestId request) {
        auto* clipboard = QGuiApplication::clipboard();
        if (!userdata || !clipboard)
            return false;
        auto* view = viewOf(userdata);
        auto text = view->pasteboardText(clipboard->mimeData(clipboardMode(kind)));
        if (!text)
            return false;
        view->completeClipboardRequest(*text, request, false);
        return true;
    };
    callbacks.confirmReadClipboard = [this](void* userdata, const std::string& text, engine::ClipboardRequestId request) {
        if (!userdata)
            return;
        // Asked on a later turn, outside the engine call that found the paste unsafe.
        QPointer<SurfaceContainerView> view = viewOf(userdata);
        QMetaObject::invokeMethod(
            this,
            [this, view, text, request] {
                if (view && pasteConfirmer && pasteConfirmer(view, QString::fromStdString(text)) && view)
                    view->completeClipboardRequest(text, request, true);
            },
            Qt::QueuedConnection);
    };
    callbacks.writeClipboard = [](void* userdata, engine::ClipboardKind kind, const std::string& text) {
        auto* clipboard = QGuiApplication::clipboard();
        if (!userdata || !clipboard)
            return;
        clipboard->setText(QString::fromStdString(text), clipboardMode(kind));
    };
    callbacks.write = [this](void* userdata, const char* bytes, std::size_t count) {
        if (!userdata || !bytes || count < 1)
            return;
        QPointer<SurfaceContainerView> view = viewOf(userdata);
        std::string copy(bytes, count);
        QMetaObject::invokeMethod(
            this,
            [view, copy = std::move(copy)] {
                if (view)
                    view->forwardTransportWrite(copy);
            },
            Qt::QueuedConnection);
    };
    return callbacks;
}

bool SorinexRuntime::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched) == QApplication::focusWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* window = static_cast<QWidget*>(watched)->window();
        traceInput("SorinexRuntime",
            QStringLiteral("global monitor saw %1 key=%2 mods=0x%3 windowKey=%4 appActive=%5")
                .arg(event->type() == QEvent::KeyPress ? "down" : "up")
                .arg(QString::fromStdString(traceKeyName(*key)))
                .arg(QString::number(libraryModifiers(key->modifiers()), 16).toUpper())
                .arg(window && window->isActiveWindow() ? "true" : "false")
                .arg(QGuiApplication::applicationState() == Qt::ApplicationActive ? "true" : "false")
                .toStdString());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sorinex
