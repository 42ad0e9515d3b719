// The package's process-wide engine runtime: library start, the configuration loaded from the
// user's file, the engine application with the host callbacks, a 60 Hz tick, coalesced wake-up
// ticks and the application's activation passed on as focus. Every surface view is created
// against it. Main thread only.
#pragma once

#include "Sorinex/engine/EngineApp.h"
#include "Sorinex/engine/EngineConfig.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace sorinex {

class SorinexRuntime : public QObject {
    Q_OBJECT

public:
    // Created on first use, after the QApplication; never released.
    static SorinexRuntime& shared();

    engine::EngineConfig* config() const { return config_.get(); }
    engine::EngineApp* app() const { return app_.get(); }
    bool debugInputLogging() const { return debugInputLogging_; }

    // Makes the interface's point size the terminals' size, unless the user's file sets one;
    // true when that changed the configuration.
    bool followInterfaceFont();

    // Queues at most one engine tick behind what the event loop already holds.
    void scheduleWakeupTick();
    std::uint64_t wakeupTicks() const { return wakeupTicks_; }

    // Asks the user whether to paste text that holds line breaks or control characters while
    // the program has not asked for bracketed paste. Tests replace it.
    std::function<bool(QWidget* parent, const QString& text)> pasteConfirmer;

private:
    SorinexRuntime();
    ~SorinexRuntime() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    engine::HostCallbacks hostCallbacks();

    std::unique_ptr<engine::EngineConfig> config_;
    std::unique_ptr<engine::EngineApp> app_;
    QTimer tickTimer_;
    bool hasPendingWakeupTick_ = false;
    bool debugInputLogging_;
    std::uint64_t wakeupTicks_ = 0;
};

} // namespace sorinex
