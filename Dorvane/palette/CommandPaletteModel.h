// The state and rules of one presentation of a cluster window's command palette: the query, the
// keyboard highlight, the pointer's last location, the object searches of this presentation and
// the task that runs the current one. The card draws it and forwards keys, clicks and hovers.
// Main thread only; a new model for every presentation, and its going cancels its search.
#pragma once

#include "Dorvane/palette/CommandPaletteEngine.h"
#include "Dorvane/palette/PaletteResultSnapshot.h"
#include "Dorvane/palette/PaletteSelection.h"
#include "Dorvane/components/KeyedPollTask.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::palette {

/// What the window does with an activated result. `openKind` may be empty: the session then
/// selects the kind itself. `close` ends the presentation.
struct CommandPaletteActions {
    std::function<void(const client::ResourceKind&, const ObjectHit&)> selectObject;
    std::function<void(const std::string& contextName)> openContext;
    std::function<void(const std::string& workspaceID)> openWorkspace;
    std::function<void(shell::WindowMode)> selectMode;
    std::function<void(const client::ResourceKind&)> openKind;
    std::function<void()> close;
};

class CommandPaletteModel {
public:
    /// A location in the window system's global coordinates.
    struct PointerLocation {
        double x = 0;
        double y = 0;
        bool operator==(const PointerLocation&) const = default;
    };

    CommandPaletteModel(std::shared_ptr<ClusterSession> session, std::vector<PaletteWorkspace> workspaces,
                        std::function<std::vector<shell::WindowMode>()> modes, CommandPaletteActions actions,
                        std::string seed);
    ~CommandPaletteModel();
    CommandPaletteModel(const CommandPaletteModel&) = delete;
    CommandPaletteModel& operator=(const CommandPaletteModel&) = delete;

    /// The card is on screen: the highlight is reconciled with the first list and the search starts.
    void present();

    const std::string& query() const { return query_; }
    void setQuery(std::string query);

    std::vector<CommandPaletteEntry> results() const;
    std::vector<std::string> resultIDs() const;
    /// The stored highlight while it is listed for this query, else the first entry.
    std::optional<std::string> highlightedID() const;
    const PaletteSelection& selection() const { return selection_; }

    /// The arrow keys: the highlight moves by one, clamped at both ends.
    void moveSelection(int offset);
    /// Return: the highlighted entry is carried out; nothing when the list is empty.
    void activateHighlighted();
    /// Carries the result out through the window's actions, then closes the card.
    void activate(const CommandPaletteResult& result);
    /// Pointer movement over the row of `entryID`; none for the end of hovering. Only a pointer
    /// that really moved takes the highlight: the first location is only recorded.
    void hover(const std::optional<PointerLocation>& location, const std::string& entryID);

    /// The kind the query searches objects of, if it is an object query.
    std::optional<client::ResourceKind> objectQueryKind() const;
    /// The stored search of the current object query; none when there is none.
    const PaletteSearchResult<ObjectHit>* currentSearchState() const;
    bool isSearchingObjects() const;
    /// The identity of the search task: the current search key (empty without one), "|", the retry count.
    std::string searchTaskID() const;
    /// The line shown instead of an empty list.
    std::string emptyListText() const;
    const ObjectSearchStore& objectResults() const { return searches_; }

    /// Searches the current key again after a failure.
    void retrySearch();
    /// Shows the object query's kind in the window's table and closes the card.
    void openFullTable();
    /// Escape and the exit command: the card closes without activating anything.
    void close();

    /// After every change of the list, the highlight or the search state.
    async::Signal<void()> changed;

    /// The pause and request of one search, writing under the key of its start.
    static boost::asio::awaitable<void> searchObjects(async::WeakOwner<CommandPaletteModel> owner);

private:
    PaletteInputs inputs() const;
    void update();
    void store(const std::string& key, PaletteSearchResult<ObjectHit> result);
    void followWatchers();

    std::shared_ptr<ClusterSession> session_;
    std::vector<PaletteWorkspace> workspaces_;
    std::function<std::vector<shell::WindowMode>()> modes_;
    CommandPaletteActions actions_;
    std::string query_;
    PaletteSelection selection_;
    std::optional<PaletteResultSnapshot> snapshot_;
    std::optional<PointerLocation> pointer_;
    ObjectSearchStore searches_;
    int retry_ = 0;
    bool presented_ = false;
    std::vector<boost::signals2::scoped_connection> connections_;
    std::vector<boost::signals2::scoped_connection> watcherConnections_;
    async::OwnerAnchor<CommandPaletteModel> anchor_{*this};
    components::KeyedPollTask search_; // last: its task is cancelled first
};

} // namespace dorvane::palette
