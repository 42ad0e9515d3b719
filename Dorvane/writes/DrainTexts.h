// The texts of the drain sheet, derived from a run.
#pragma once

#include "Dorvane/writes/DrainRun.h"

#include <string>

namespace dorvane::writes {

struct DrainTexts {
    static std::string exampleCommand(const DrainRun& run);
    /// The Drain button's help: the plan error, the blocked reason, or the example command.
    static std::string drainHelp(const DrainRun& run);
    /// "enable “Delete emptyDir data” for 1 · …"; empty without blocked pods.
    static std::string blockedHints(const DrainRun::BlockedCounts& counts);
    /// "2 pods block the drain:"
    static std::string blockedLine(std::size_t blocked);
    static std::string resultMessage(DrainRun::Phase phase, const std::string& nodeName);
    static std::string dispositionLabel(NodeDrain::Disposition disposition);
    static std::string scanningText(const std::string& nodeName);
    static std::string footnote(const std::string& nodeName);
};

} // namespace dorvane::writes
