// A local program on a pseudo terminal of its own: output handed out in chunks, input queued and
// written when the terminal can take it (so reading never waits on a slow writer), window-size
// changes, and the exit code once the child has been reaped.
//
// All I/O of one process runs serially on the package's local-PTY thread. Nothing here blocks its
// caller: terminate() and the destructor only ask, and a child that ignores the hang-up is sent
// SIGTERM and then SIGKILL after `terminationGrace` each, and is always reaped.
#pragma once

#include "Sorinex/SorinexProcessSpec.h"
#include "Sorinex/SorinexPTYError.h"
#include "Sorinex/SorinexTerminalTransport.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sorinex {

class SorinexLocalPTYProcess : public SorinexTerminalTransport {
public:
    using Size = SorinexTransportSize;
    static constexpr Size defaultSize{120, 34};

    SorinexLocalPTYProcess();
    // Hangs up a live child and returns at once; after it returns no event is delivered.
    ~SorinexLocalPTYProcess() override;
    SorinexLocalPTYProcess(const SorinexLocalPTYProcess&) = delete;
    SorinexLocalPTYProcess& operator=(const SorinexLocalPTYProcess&) = delete;

    // Set before start(); called on the local-PTY thread.
    SorinexTransportEvents events;
    std::chrono::milliseconds terminationGrace{1500};
    // Output handed out but not yet reported consumed, past which reading pauses; 0 never pauses.
    std::size_t outputWindow = 0;

    // One call per object: a second throws SorinexPTYError::unableToLaunch and leaves the first
    // child running. Throws SorinexPTYError::unableToCreatePseudoTerminal; a program that cannot run
    // reports through its terminal and exit code 1 or 127.
    void start(const SorinexProcessSpec& spec, Size size);

    void write(std::string bytes) override;
    void resize(Size size) override;
    void terminate() override;
    void outputConsumed(std::size_t bytes) override;

    Size lastRequestedSize() const;
    pid_t childPid() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
    Size sizeBeforeStart_ = defaultSize;
};

// The child's environment: the host's, PATH replaced by a fixed list, NO_COLOR removed, the
// terminal's own variables set, then the spec's entries on top; sorted by name.
std::vector<std::string> localPTYEnvironment(const std::map<std::string, std::string>& overrides);

} // namespace sorinex
