// Keeps a cluster window's exec owner in step with the window: the selected pod (the target), the
// session's client (the connection), whether the inspector is shown and whether the selected pod
// was found. The window's content going away releases the owner, which ends the shell.
#pragma once

#include "Dorvane/exec/SelectedDetailExecOwner.h"

#include <optional>

namespace dorvane::exec {

class SelectedDetailExecLifetime {
public:
    struct Key {
        std::optional<watch::DetailIdentity> target;
        SelectedDetailExecOwner::ConnectionIdentity connection = nullptr;
        bool resolved = true;

        friend bool operator==(const Key&, const Key&) = default;
    };

    explicit SelectedDetailExecLifetime(SelectedDetailExecOwner& owner) : owner_(owner) {}
    /// Releases the owner.
    ~SelectedDetailExecLifetime();
    SelectedDetailExecLifetime(const SelectedDetailExecLifetime&) = delete;
    SelectedDetailExecLifetime& operator=(const SelectedDetailExecLifetime&) = delete;

    /// Called whenever one of the window's values may have changed; acts on real changes only (the
    /// first call always).
    void apply(const Key& key, bool presentationAvailable);

private:
    SelectedDetailExecOwner& owner_;
    std::optional<Key> key_;
    std::optional<bool> presentationAvailable_;
};

} // namespace dorvane::exec
