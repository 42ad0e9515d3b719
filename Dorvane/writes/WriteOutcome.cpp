/*
 * Builds each state from a default value, so the fields that don't belong to it stay empty. The
 * dismiss methods return whether anything changed, which lets a caller skip a needless signal.
 */
#include "Dorvane/writes/WriteOutcome.h"

namespace dorvane::writes {

WriteOutcome WriteOutcome::inFlight()
{
    WriteOutcome outcome;
    outcome.kind_ = Kind::inFlight;
    return outcome;
}

WriteOutcome WriteOutcome::succeeded(Warnings warnings)
{
    WriteOutcome outcome;
    outcome.kind_ = Kind::succeeded;
    outcome.warnings_ = std::move(warnings);
    return outcome;
}

WriteOutcome WriteOutcome::failed(std::string message)
{
    WriteOutcome outcome;
    outcome.kind_ = Kind::failed;
    outcome.message_ = std::move(message);
    return outcome;
}

bool WriteOutcome::dismissWarnings()
{
    // Only succeeded() fills the warnings; clearing them leaves the kind at succeeded, not idle.
    if (warnings_.empty())
        return false;
    warnings_.clear();
    return true;
}

bool WriteOutcome::dismissFailure()
{
    if (kind_ != Kind::failed)
        return false;
    *this = WriteOutcome();
    return true;
}

} // namespace dorvane::writes
