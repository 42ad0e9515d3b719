// Why a credential plugin gave no credential.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace dorvane::kube {

class ExecCredentialError : public std::exception {
public:
    enum class Kind {
        notFound,            // detail = the install hint (may be empty)
        interactiveRequired, // the plugin needs a terminal (interactiveMode Always)
        startFailed,         // detail = the system's reason
        failed,              // exitStatus = exit code, detail = its standard error
        signalled,           // exitStatus = the signal, detail = its standard error
        timedOut,            // limit = seconds allowed
        outputTooLarge,      // limit = bytes allowed
        invalidOutput,       // detail = what is wrong with the answer
    };

    ExecCredentialError(Kind kind, std::string command, std::string detail = {}, int exitStatus = 0,
                        std::size_t limit = 0);

    Kind kind() const { return kind_; }
    const std::string& command() const { return command_; }
    int exitStatus() const { return exitStatus_; }

    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string command_;
    int exitStatus_;
    std::string description_;
};

} // namespace dorvane::kube
