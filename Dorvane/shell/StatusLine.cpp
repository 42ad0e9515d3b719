/*
 * Reduces a cluster session to the badge, text and tooltip of the sidebar's status line.
 * StatusLineInputs::of gathers what counts from the session, and MainListState::of folds the
 * states of two kinds of watcher into one set of cases. StatusLine::of then works from those
 * inputs alone and never reads the session. Nothing is kept between calls, so the line has to be
 * computed again after a change.
 */
#include "Dorvane/shell/StatusLine.h"

namespace dorvane::shell {

using Phase = ClusterSession::ConnectionPhase;

MainListState MainListState::of(const ClusterSession& session)
{
    // While the session uses the pod watcher, the resource watcher is not looked at. The pod cases
    // below include no failure, so a pod list never reports failed or gone.
    if (session.usesPodWatcher()) {
        const auto& state = session.podWatcher().state();
        using PodCase = PodWatcher::State::Case;
        switch (state.kind()) {
        case PodCase::idle:
            return {Case::idle, {}};
        case PodCase::connecting:
            return {Case::connecting, {}};
        case PodCase::watching:
            return {Case::watching, {}};
        case PodCase::reconnecting:
            return {Case::reconnecting, state.message()};
        }
        // Reached only by a value that no case names; it reads as idle with no message, the
        // defaults of MainListState.
        return {};
    }
    const auto& watcher = session.resourceWatcher();
    if (!watcher)
        return {Case::idle, {}};
    const auto& state = watcher->state();
    using WatchCase = watch::ResourceWatcher::State::Case;
    switch (state.kind()) {
    case WatchCase::idle:
        return {Case::idle, {}};
    case WatchCase::connecting:
        return {Case::connecting, {}};
    case WatchCase::watching:
        return {Case::watching, {}};
    case WatchCase::reconnecting:
        return {Case::reconnecting, state.message()};
    case WatchCase::failed:
        return {Case::failed, state.message()};
    case WatchCase::gone:
        return {Case::gone, state.message()};
    }
    return {};
}

StatusLineInputs StatusLineInputs::of(const ClusterSession& session, std::optional<WindowMode> activeMode)
{
    StatusLineInputs inputs;
    inputs.phase = session.phase();
    inputs.list = MainListState::of(session);
    inputs.selectedKind = session.selectedKind();
    inputs.namespaceScope = session.namespaceScope();
    inputs.hasSelectors = session.hasSelectors();
    inputs.activeMode = activeMode;
    return inputs;
}

namespace {

// Completes the sentence "Live — watching …". Deployments in a namespace called web, with
// selectors set, give "deployments in web · filtered"; a cluster-scoped kind such as nodes skips
// the namespace part. With no kind selected the text speaks of pods and treats them as namespaced.
std::string watchScopeText(const StatusLineInputs& inputs)
{
    std::string text = inputs.selectedKind ? inputs.selectedKind->resource : std::string("pods");
    if (!inputs.selectedKind || inputs.selectedKind->namespaced) {
        if (!inputs.namespaceScope)
            text += " in ";
        else if (inputs.namespaceScope->isNamed())
            text += " in " + inputs.namespaceScope->name();
        else
            text += " in all namespaces";
    }
    if (inputs.hasSelectors)
        text += " \u00b7 filtered";
    return text;
}

} // namespace

StatusLine StatusLine::of(const StatusLineInputs& inputs)
{
    StatusLine line;
    const bool connected = inputs.phase.kind() == Phase::Case::connected;
    // A mode takes over the line only while connected; in any other phase the code goes on, so a
    // failed connection still shows with a mode active.
    if (inputs.activeMode && connected) {
        line.modeNote = inputs.activeMode;
        line.text = std::string(title(*inputs.activeMode)) + " \u2014 status shown in view";
        line.tooltip = std::string(title(*inputs.activeMode)) + " reports its own loading and freshness state.";
        return line;
    }

    switch (inputs.phase.kind()) {
    case Phase::Case::failed:
        line.badge = Badge::failed;
        line.text = "Connection failed";
        break;
    case Phase::Case::contextGone:
        line.badge = Badge::contextGone;
        line.text = "Context removed from kubeconfig";
        break;
    case Phase::Case::idle:
        line.badge = Badge::idle;
        line.text = "Not connected";
        break;
    case Phase::Case::loadingConfig:
    case Phase::Case::connecting:
        line.badge = Badge::busy;
        line.text = "Connecting\u2026";
        break;
    case Phase::Case::connected:
        // The list counts only once the phase is connected: a failed phase with a list still
        // marked watching reads "Connection failed", not "Live".
        switch (inputs.list.kind) {
        case MainListState::Case::watching:
            line.badge = Badge::live;
            line.text = "Live \u2014 watching " + watchScopeText(inputs);
            break;
        case MainListState::Case::connecting:
            line.badge = Badge::busy;
            line.text = "Connecting\u2026";
            break;
        case MainListState::Case::idle:
            line.badge = Badge::idle;
            line.text = "Not connected";
            break;
        case MainListState::Case::reconnecting:
            line.badge = Badge::degraded;
            line.text = "Reconnecting\u2026";
            break;
        // The connection itself is fine here: only this list's watch failed, or its kind went away.
        case MainListState::Case::failed:
            line.badge = Badge::failed;
            line.text = "Watch failed";
            break;
        case MainListState::Case::gone:
            line.badge = Badge::failed;
            line.text = "Kind no longer served";
            break;
        }
        break;
    }

    // The message of a failed or removed context wins over the list's. A list message is used only
    // when it is not empty and the list is in trouble; otherwise the tooltip repeats the text.
    if (inputs.phase.kind() == Phase::Case::failed || inputs.phase.kind() == Phase::Case::contextGone)
        line.tooltip = inputs.phase.message();
    else if (!inputs.list.message.empty() && (inputs.list.kind == MainListState::Case::reconnecting ||
                                               inputs.list.kind == MainListState::Case::failed ||
                                               inputs.list.kind == MainListState::Case::gone))
        line.tooltip = inputs.list.message;
    else
        line.tooltip = line.text;
    return line;
}

} // namespace dorvane::shell
