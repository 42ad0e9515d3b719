// Diagnostic lines of a terminal surface.
#pragma once

#include <string>
#include <vector>

namespace sorinex {

struct SorinexSurfaceDiagnostics {
    std::vector<std::string> lines;

    // The lines joined by "\n", without a trailing one.
    std::string text() const
    {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i)
                out += '\n';
            out += lines[i];
        }
        return out;
    }

    friend bool operator==(const SorinexSurfaceDiagnostics&, const SorinexSurfaceDiagnostics&) = default;
};

} // namespace sorinex
