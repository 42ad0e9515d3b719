// The colours a program or the host set at run time through xterm's colour commands (OSC 4,
// 10-19 and their resets), which libvterm leaves to its host. They win over the configuration.
#pragma once

#include "Sorinex/engine/Rgb.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorinex::engine {

struct DynamicColors {
    enum class Slot { foreground = 10, background = 11, cursor = 12, selectionBackground = 17, selectionForeground = 19 };

    std::optional<Rgb> foreground;
    std::optional<Rgb> background;
    std::optional<Rgb> cursor;
    std::optional<Rgb> selectionBackground;
    std::optional<Rgb> selectionForeground;
    std::array<std::optional<Rgb>, 256> palette{};

    std::optional<Rgb>* slot(int code);

    // The colour in force for a query: a dynamic slot (10-19) or, with code 4, a palette entry.
    using Current = std::function<Rgb(int code, int paletteIndex)>;

    // Applies one operating-system command. Answers to "?" queries are appended to `reply`.
    // Returns false for commands that are not colour commands (left alone). A clipboard command
    // (52) is one of those: the remote side never reads the user's clipboard.
    bool apply(std::string_view command, const Current& current, std::string& reply);
};

} // namespace sorinex::engine
