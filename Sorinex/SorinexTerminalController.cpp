#include "Sorinex/SorinexTerminalController.h"

#include "Platform/async/MainExecutor.h"

#include <boost/asio/post.hpp>

namespace sorinex {

std::shared_ptr<SorinexTerminalController> SorinexTerminalController::create(boost::asio::any_io_executor mainExecutor)
{
    return std::shared_ptr<SorinexTerminalController>(new SorinexTerminalController(std::move(mainExecutor)));
}

std::shared_ptr<SorinexTerminalController> SorinexTerminalController::create()
{
    return create(dorvane::async::mainExecutor());
}

SorinexTerminalController::SorinexTerminalController(boost::asio::any_io_executor mainExecutor)
    : mainExecutor_(std::move(mainExecutor))
{
}

void SorinexTerminalController::processRemoteOutput(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (processRemoteOutputImpl) {
        processRemoteOutputImpl(bytes);
        return;
    }
    pendingOutputChunks.emplace_back(bytes);
}

std::optional<SorinexTerminalSize> SorinexTerminalController::currentSize() const
{
    return currentSizeImpl ? currentSizeImpl() : std::nullopt;
}

void SorinexTerminalController::focus()
{
    if (focusImpl)
        focusImpl();
}

void SorinexTerminalController::blur()
{
    if (blurImpl)
        blurImpl();
}

std::optional<std::string> SorinexTerminalController::visibleText() const
{
    return visibleTextImpl ? visibleTextImpl() : std::nullopt;
}

std::optional<SorinexSurfaceDiagnostics> SorinexTerminalController::diagnostics() const
{
    return diagnosticsImpl ? diagnosticsImpl() : std::nullopt;
}

void SorinexTerminalController::setOnSizeChange(SizeHook hook)
{
    onSizeChange_ = std::move(hook);
    scheduleSizeNotification();
}

void SorinexTerminalController::setOnDiagnosticsChange(DiagnosticsHook hook)
{
    onDiagnosticsChange_ = std::move(hook);
    scheduleDiagnosticsNotification();
}

void SorinexTerminalController::scheduleSizeNotification()
{
    if (!latestSize || isSizeNotificationScheduled_)
        return;
    isSizeNotificationScheduled_ = true;
    boost::asio::post(mainExecutor_, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        self->isSizeNotificationScheduled_ = false;
        if (self->latestSize && self->onSizeChange_) {
            // A copy: the hook may replace itself or the size while it runs.
            auto hook = self->onSizeChange_;
            hook(*self->latestSize);
        }
    });
}

void SorinexTerminalController::surfaceSizeDidChange(const SorinexTerminalSize& size)
{
    latestSize = size;
    scheduleSizeNotification();
}

void SorinexTerminalController::scheduleDiagnosticsNotification()
{
    if (!latestDiagnostics || isDiagnosticsNotificationScheduled_)
        return;
    isDiagnosticsNotificationScheduled_ = true;
    boost::asio::post(mainExecutor_, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        self->isDiagnosticsNotificationScheduled_ = false;
        if (self->latestDiagnostics && self->onDiagnosticsChange_) {
            auto hook = self->onDiagnosticsChange_;
            hook(*self->latestDiagnostics);
        }
    });
}

} // namespace sorinex
