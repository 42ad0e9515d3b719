// Where the last write of a control or form stands: nothing sent yet, under way, done (with the
// server's warnings until they are dismissed), or failed with the text it shows. One value, so a
// control can never read as saving and failed at once, or keep a failure beside fresh warnings.
#pragma once

#include <string>
#include <vector>

namespace dorvane::writes {

class WriteOutcome {
public:
    enum class Kind { idle, inFlight, succeeded, failed };
    using Warnings = std::vector<std::string>;

    WriteOutcome() = default;
    static WriteOutcome inFlight();
    static WriteOutcome succeeded(Warnings warnings);
    static WriteOutcome failed(std::string message);

    Kind kind() const { return kind_; }
    bool isInFlight() const { return kind_ == Kind::inFlight; }
    bool isFailed() const { return kind_ == Kind::failed; }
    /// The failure's text; empty in every other state.
    const std::string& message() const { return message_; }
    /// The warnings of a success; empty in every other state.
    const Warnings& warnings() const { return warnings_; }

    /// Drops a success's warnings; false when there were none.
    bool dismissWarnings();
    /// Back to idle from a failure; false when there was none.
    bool dismissFailure();

    bool operator==(const WriteOutcome&) const = default;

private:
    Kind kind_ = Kind::idle;
    std::string message_;
    Warnings warnings_;
};

} // namespace dorvane::writes
