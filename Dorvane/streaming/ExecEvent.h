// What an exec session reports: output chunks of standard output and standard error, then the
// command's outcome, through one byte-bounded stream read by one consumer.
#pragma once

#include "Platform/async/BoundedQueue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::streaming {

struct ExecExitStatus {
    bool success = false;
    std::optional<std::int64_t> code;
    std::optional<std::string> message;

    // "exit 0", "exit <code>", the message, or "connection closed without exit status".
    std::string description() const;

    bool operator==(const ExecExitStatus&) const = default;
};

struct ExecEvent {
    enum class Kind { standardOutput, standardError, exit };

    Kind kind = Kind::standardOutput;
    std::string bytes;     // standardOutput, standardError: never empty
    ExecExitStatus status; // exit

    static ExecEvent output(std::string bytes) { return {Kind::standardOutput, std::move(bytes), {}}; }
    static ExecEvent errorOutput(std::string bytes) { return {Kind::standardError, std::move(bytes), {}}; }
    static ExecEvent exited(ExecExitStatus status) { return {Kind::exit, {}, std::move(status)}; }

    bool operator==(const ExecEvent&) const = default;
};

// Ends normally after the exit event, or with the connection's error (and no exit event).
using ExecEventStream = async::BoundedQueue<ExecEvent>;

// The command's outcome from the JSON Status the server sent on the status channel.
ExecExitStatus execExitStatusOf(std::string_view statusBytes);

} // namespace dorvane::streaming
