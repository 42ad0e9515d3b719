// The handle an embedding application keeps for one terminal. It queues the remote side's
// output until a surface view binds it, reports the grid size (coalesced, one call per batch
// of changes, on the main executor) and hands back the bytes the terminal produces.
// Main thread only; always owned through a shared_ptr (views and tasks hold it weakly).
#pragma once

#include "Sorinex/SorinexSurfaceDiagnostics.h"
#include "Sorinex/SorinexTerminalSize.h"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorinex {

class SorinexTerminalController : public std::enable_shared_from_this<SorinexTerminalController> {
public:
    using SizeHook = std::function<void(const SorinexTerminalSize&)>;
    using DiagnosticsHook = std::function<void(const SorinexSurfaceDiagnostics&)>;
    using BytesHook = std::function<void(std::string_view)>;

    // Notifications run on `mainExecutor`, the executor of the thread that owns the controller.
    static std::shared_ptr<SorinexTerminalController> create(boost::asio::any_io_executor mainExecutor);
    // On the installed main executor.
    static std::shared_ptr<SorinexTerminalController> create();

    SorinexTerminalController(const SorinexTerminalController&) = delete;
    SorinexTerminalController& operator=(const SorinexTerminalController&) = delete;

    // Empty bytes are ignored; without a bound surface view the bytes wait, in order.
    void processRemoteOutput(std::string_view bytes);
    std::optional<SorinexTerminalSize> currentSize() const;
    void focus();
    void blur();
    std::optional<std::string> visibleText() const;
    std::optional<SorinexSurfaceDiagnostics> diagnostics() const;

    // The embedding application's hooks, all called on the main thread.
    const SizeHook& onSizeChange() const { return onSizeChange_; }
    // Stores the hook and, with a size known, schedules one delivery of it.
    void setOnSizeChange(SizeHook hook);
    const DiagnosticsHook& onDiagnosticsChange() const { return onDiagnosticsChange_; }
    void setOnDiagnosticsChange(DiagnosticsHook hook);
    // Non-empty bytes the terminal produced (keys, pastes, answers to queries); dropped while unset.
    BytesHook onTransportWrite;
    std::function<void(const std::string&)> onInputText;
    std::function<void()> onDeleteBackward;

    // Installed by the bound surface view.
    BytesHook processRemoteOutputImpl;
    std::function<void()> focusImpl;
    std::function<void()> blurImpl;
    std::function<std::optional<SorinexTerminalSize>()> currentSizeImpl;
    std::function<std::optional<std::string>()> visibleTextImpl;
    std::function<std::optional<SorinexSurfaceDiagnostics>()> diagnosticsImpl;
    std::vector<std::string> pendingOutputChunks;
    std::optional<SorinexTerminalSize> latestSize;
    std::optional<SorinexSurfaceDiagnostics> latestDiagnostics;

    void scheduleSizeNotification();
    void surfaceSizeDidChange(const SorinexTerminalSize& size);

    bool isSizeNotificationScheduled() const { return isSizeNotificationScheduled_; }

private:
    explicit SorinexTerminalController(boost::asio::any_io_executor mainExecutor);
    void scheduleDiagnosticsNotification();

    boost::asio::any_io_executor mainExecutor_;
    SizeHook onSizeChange_;
    DiagnosticsHook onDiagnosticsChange_;
    bool isSizeNotificationScheduled_ = false;
    bool isDiagnosticsNotificationScheduled_ = false;
};

} // namespace sorinex
