#include "Sorinex/SorinexLocalPTYWorkspace.h"

#include <boost/asio/post.hpp>

namespace sorinex {

SorinexLocalPTYWorkspace::TransportFactory SorinexLocalPTYWorkspace::localProcessFactory(std::size_t outputWindow)
{
    return [outputWindow](const SorinexProcessSpec& spec, SorinexTransportSize size, SorinexTransportEvents events) {
        auto process = std::make_unique<SorinexLocalPTYProcess>();
        process->events = std::move(events);
        process->outputWindow = outputWindow;
        process->start(spec, size);
        return std::unique_ptr<SorinexTerminalTransport>(std::move(process));
    };
}

SorinexLocalPTYWorkspace::SorinexLocalPTYWorkspace(std::optional<SorinexProcessSpec> processSpec,
    std::shared_ptr<SorinexTerminalController> controller, boost::asio::any_io_executor mainExecutor,
    TransportFactory factory)
    : controller_(std::move(controller)),
      mainExecutor_(std::move(mainExecutor)),
      factory_(std::move(factory)),
      processSpec_(processSpec ? std::move(*processSpec) : SorinexProcessSpec::defaultShell()),
      self_(std::make_shared<SorinexLocalPTYWorkspace*>(this))
{
    bindController();
}

SorinexLocalPTYWorkspace::SorinexLocalPTYWorkspace(
    std::optional<SorinexProcessSpec> processSpec, boost::asio::any_io_executor mainExecutor)
    : SorinexLocalPTYWorkspace(std::move(processSpec), SorinexTerminalController::create(mainExecutor), mainExecutor)
{
}

SorinexLocalPTYWorkspace::~SorinexLocalPTYWorkspace()
{
    self_.reset();
}

template <typename T>
void SorinexLocalPTYWorkspace::assign(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    changed();
}

void SorinexLocalPTYWorkspace::setProcess(std::unique_ptr<SorinexTerminalTransport> process)
{
    process_ = std::move(process);
    changed();
}

void SorinexLocalPTYWorkspace::setProcessSpec(SorinexProcessSpec spec)
{
    assign(processSpec_, std::move(spec));
}

void SorinexLocalPTYWorkspace::bindController()
{
    std::weak_ptr<SorinexLocalPTYWorkspace*> weak = self_;
    controller_->setOnSizeChange([weak](const SorinexTerminalSize& size) {
        auto self = weak.lock();
        if (!self)
            return;
        auto* workspace = *self;
        workspace->assign(workspace->terminalSize_, std::optional(size));
        if (workspace->process_)
            workspace->process_->resize({long(size.columns), long(size.rows)});
    });
    controller_->setOnDiagnosticsChange([weak](const SorinexSurfaceDiagnostics& diagnostics) {
        if (auto self = weak.lock())
            (*self)->assign((*self)->diagnostics_, std::optional(diagnostics));
    });
    controller_->onInputText = [weak](const std::string& text) {
        if (auto self = weak.lock())
            (*self)->write(text);
    };
    controller_->onDeleteBackward = [weak] {
        if (auto self = weak.lock())
            (*self)->write("\x7f");
    };
    controller_->onTransportWrite = [weak](std::string_view bytes) {
        if (auto self = weak.lock())
            (*self)->write(std::string(bytes));
    };
}

std::string SorinexLocalPTYWorkspace::programName() const
{
    return processSpec_.executable.filename().string();
}

void SorinexLocalPTYWorkspace::start()
{
    stop();
    assign(lastErrorMessage_, std::optional<std::string>());
    assign(lastExitCode_, std::optional<std::int32_t>());
    assign(statusMessage_, "Starting " + programName() + "\u2026");

    std::weak_ptr<SorinexTerminalController> weakController = controller_;
    std::weak_ptr<SorinexLocalPTYWorkspace*> weak = self_;
    auto executor = mainExecutor_;
    SorinexTransportEvents events;
    // The generation check drops the late events of a shell that was stopped or replaced meanwhile.
    auto generation = std::make_shared<int>(0);
    currentRun_ = generation;
    // One main-thread task per chunk keeps the chunks in order; each tells the process it is done
    // with the chunk, so a flood waits in the process instead of in the main queue.
    events.onOutput = [weakController, weak, executor, run = std::weak_ptr<int>(generation)](std::string chunk) {
        boost::asio::post(executor, [weakController, weak, run, chunk = std::move(chunk)] {
            if (auto controller = weakController.lock())
                controller->processRemoteOutput(chunk);
            auto self = weak.lock();
            if (self && !run.expired() && (*self)->process_)
                (*self)->process_->outputConsumed(chunk.size());
        });
    };
    events.onExit = [weak, executor, run = std::weak_ptr<int>(generation)](std::int32_t code) {
        boost::asio::post(executor, [weak, run, code] {
            auto self = weak.lock();
            if (self && !run.expired())
                (*self)->exited(code);
        });
    };

    SorinexTransportSize size{120, 34};
    if (auto current = controller_->currentSize())
        size = {long(current->columns), long(current->rows)};
    else if (terminalSize_)
        size = {long(terminalSize_->columns), long(terminalSize_->rows)};

    try {
        auto process = factory_(processSpec_, size, std::move(events));
        setProcess(std::move(process));
        assign(status_, Status(Running{}));
        assign(statusMessage_, "Running " + programName() + ".");
    } catch (const std::exception& error) {
        // Whatever stopped the start (no pseudo terminal, no memory, a factory's own failure) is
        // the shell's state, never an exception out of a button's handler.
        const std::string description = error.what();
        currentRun_.reset();
        setProcess(nullptr);
        assign(status_, Status(Failed{description}));
        assign(lastErrorMessage_, std::optional(description));
        assign(statusMessage_, "Local shell failed: " + description);
    }
}

void SorinexLocalPTYWorkspace::stop()
{
    if (process_) {
        process_->terminate();
        currentRun_.reset();
        setProcess(nullptr);
    }
    // A stopped shell is disconnected at once; the exit of the dropped process is not reported.
    assign(status_, Status(Disconnected{}));
    assign(statusMessage_, std::string("Disconnected."));
}

void SorinexLocalPTYWorkspace::toggle()
{
    if (isRunning())
        stop();
    else
        start();
}

void SorinexLocalPTYWorkspace::write(std::string bytes)
{
    if (process_)
        process_->write(std::move(bytes));
}

void SorinexLocalPTYWorkspace::resize(long columns, long rows)
{
    if (process_)
        process_->resize({columns, rows});
}

void SorinexLocalPTYWorkspace::exited(std::int32_t code)
{
    currentRun_.reset();
    setProcess(nullptr);
    assign(lastExitCode_, std::optional(code));
    assign(status_, Status(Disconnected{}));
    assign(statusMessage_, "Local shell exited with code " + std::to_string(code) + ".");
}

} // namespace sorinex
