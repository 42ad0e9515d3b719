/*
 * Holds the fixed texts of the window modes, looks modes up by raw value, and works out which
 * modes a window can offer from what is installed, connected and selected.
 */
#include "Dorvane/shell/WindowMode.h"

namespace dorvane::shell {

namespace {

struct ModeTexts {
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
};

// Indexed by the numeric value of WindowMode, so the rows must keep the enum's order: helm is 2
// and finds the third row. Swapping rows would mislabel modes without a compile error.
constexpr std::array<ModeTexts, 5> modeTexts{{
    {"firehose", "Live Events", "bell.badge"},
    {"certificates", "Certificates", "checkmark.seal"},
    {"helm", "Helm Releases", "helm"},
    {"detector", "Terminating", "clock.badge.exclamationmark"},
    {"topology", "Topology", "point.3.connected.trianglepath.dotted"},
}};

const ModeTexts& textsOf(WindowMode mode) { return modeTexts[static_cast<std::size_t>(mode)]; }

} // namespace

std::string_view rawValue(WindowMode mode) { return textsOf(mode).raw; }

std::optional<WindowMode> windowModeFromRaw(std::string_view raw)
{
    for (const WindowMode mode : allWindowModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

std::string_view title(WindowMode mode) { return textsOf(mode).title; }

std::string_view symbolName(WindowMode mode) { return textsOf(mode).symbol; }

bool isTopologyKind(const std::optional<client::ResourceKind>& kind)
{
    // The group is compared too, because another API group may also define a kind named Cluster.
    return kind && kind->group == "cluster.x-k8s.io" && kind->kind == "Cluster";
}

std::vector<WindowMode> ModeRegistry::availableModes(bool connected, bool topologyAvailable) const
{
    std::vector<WindowMode> modes;
    if (!connected)
        return modes;
    // Walking allWindowModes gives declaration order, whatever order the modes were installed in.
    for (const WindowMode mode : allWindowModes) {
        if (mode == WindowMode::topology && !topologyAvailable)
            continue;
        if (isInstalled(mode))
            modes.push_back(mode);
    }
    return modes;
}

} // namespace dorvane::shell
