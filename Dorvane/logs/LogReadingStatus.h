// What the status strip under the log lines says: how complete the capture is (connection state,
// lost and evicted lines, the fixed bounds, every container's state and losses), whether the view
// follows new lines, and when to offer "Reload latest tail" and "Jump to latest".
#pragma once

#include "Dorvane/logs/LogConnectionState.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::logs {

struct LogReadingStatus {
    std::int64_t droppedLines = 0;
    std::int64_t unread = 0;
    bool following = true;
    bool paused = false;
    std::int64_t historyEvictions = 0;
    LogConnectionState state = LogConnectionState::connecting();
    bool empty = true;
    std::map<std::string, LogConnectionState> containerStates;
    std::map<std::string, std::int64_t> containerLosses;

    struct DetailLine {
        std::string text;
        bool warning = false; // drawn in orange with the warning symbol
    };

    static constexpr const char* reloadTitle = "Reload latest tail";
    static constexpr const char* jumpTitle = "Jump to latest";
    static constexpr const char* detailsTitle = "History and connection details";
    static constexpr const char* reloadNote = "Reload replaces this capture with up to 1,000 recent lines per container. "
                                              "Earlier lines may repeat; the interval may be incomplete.";
    static constexpr const char* boundsText =
        "History: 10,000 lines / 8 MiB. Pending: 1 MiB. Shared merge mailbox: 1 MiB.";

    /// The text of a state in a per-container row ("<container>: " comes before it).
    static std::string stateText(const LogConnectionState& state);

    std::string mainStatusText() const;
    /// The reload button of the status row.
    bool offersStatusReload() const;
    bool anyContainerFailed() const;
    /// "<n> older lines left retained history", then each container's state, then its losses.
    std::vector<DetailLine> detailLines() const;
    std::optional<std::string> omissionText() const;
    std::optional<std::string> failureText() const;
    std::optional<std::string> unreadText() const;
    bool showsPausedNote() const { return paused; }
};

} // namespace dorvane::logs
