// The finalizer removal form's rules: what is ticked, acknowledged and typed, when Remove is
// allowed, the command line, and the one JSON patch it sends. The patch tests the UID and the
// resourceVersion the user reviewed, and goes only through the client of the sweep that found
// the object, while that is still the session's client.
#pragma once

#include "Dorvane/detector/StuckObject.h"
#include "Dorvane/writes/WriteAction.h"
#include "Platform/async/Signal.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::detector {

class StuckDeleteModel;

class FinalizerStripReview {
public:
    enum class Phase { form, stripping, done, failed };

    static constexpr std::string_view noSelectionCommandText = "Select a finalizer to remove";

    /// Main thread only; reviews `object` as it is now, with its `sourceClient`.
    FinalizerStripReview(std::shared_ptr<StuckDeleteModel> model, StuckObject object);
    ~FinalizerStripReview();
    FinalizerStripReview(const FinalizerStripReview&) = delete;
    FinalizerStripReview& operator=(const FinalizerStripReview&) = delete;

    const StuckObject& object() const { return object_; }
    const std::shared_ptr<ClusterSession>& session() const;
    Phase phase() const;
    /// The warnings of a success that returned some (phase done).
    const std::vector<std::string>& doneWarnings() const { return strip_.outcome().warnings(); }
    /// "Strip failed: <description>" (phase failed).
    const std::string& failureText() const { return strip_.outcome().message(); }

    const std::set<std::string>& selected() const { return selected_; }
    void setSelected(const std::string& finalizer, bool selected);
    const std::string& typedName() const { return typedName_; }
    void setTypedName(std::string name);
    bool acknowledgedRisk() const { return acknowledgedRisk_; }
    void setAcknowledgedRisk(bool acknowledged);

    /// The finalizers in their order without the selected ones.
    std::vector<std::string> remainingFinalizers() const;
    std::string removeTitle() const;
    std::string selectionSummary() const;
    /// The typed name is asked for at the guarded level only.
    bool needsTypedName() const;
    bool isRemoveDisabled() const;
    /// What the form shows: the command, or "Select a finalizer to remove" while none is ticked.
    std::string shownCommandText() const;
    /// What the copy button copies: the command for the current selection, also an empty one.
    std::string commandText() const;

    /// Sends the patch unless Remove is disabled; a success without warnings asks to close and sweeps.
    void strip();
    /// Asks to close and sweeps again.
    void closeAndRescan();

    /// The form should close.
    async::Signal<void()> closeRequested;
    /// Anything the form shows changed.
    async::Signal<void()> changed;

private:
    void followOutcome();

    std::shared_ptr<StuckDeleteModel> model_;
    StuckObject object_;
    std::set<std::string> selected_;
    std::string typedName_;
    bool acknowledgedRisk_ = false;
    writes::WriteAction strip_;
    writes::WriteOutcome::Kind lastOutcome_ = writes::WriteOutcome::Kind::idle;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace dorvane::detector
