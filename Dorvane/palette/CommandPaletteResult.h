// One result of the command palette (a kind, a namespace scope, a context, a workspace, an object
// of a kind, a window mode), its section, and the id, texts and symbol each is shown with.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/components/SystemColor.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/shell/WindowMode.h"

#include <concepts>
#include <optional>
#include <string>
#include <variant>

namespace dorvane::palette {

/// One object found by the server search or listed in the window.
struct ObjectHit {
    std::string id; // the UID, else "<namespace>/<name>"
    std::string name;
    std::optional<std::string> namespaceName; // none for a cluster-scoped object

    bool operator==(const ObjectHit&) const = default;
};

/// A saved workspace as the palette lists it.
struct PaletteWorkspace {
    std::string id; // the UUID in its canonical upper-case text form
    std::string name;

    bool operator==(const PaletteWorkspace&) const = default;
};

struct ObjectResult {
    client::ResourceKind kind;
    ObjectHit hit;
    bool operator==(const ObjectResult&) const = default;
};

struct ContextResult {
    std::string name;
    bool operator==(const ContextResult&) const = default;
};

class CommandPaletteResult {
public:
    using Value = std::variant<client::ResourceKind, ClusterSession::NamespaceScope, ContextResult, PaletteWorkspace,
                               ObjectResult, shell::WindowMode>;

    template <typename T>
        requires std::constructible_from<Value, T>
    CommandPaletteResult(T value) : value_(std::move(value))
    {
    }

    const Value& value() const { return value_; }
    template <typename T>
    const T* as() const { return std::get_if<T>(&value_); }

    /// "kind:<kind id>", "ns:<name>" or "ns:*", "ctx:<name>", "ws:<UUID>", "obj:<kind id>:<object id>",
    /// "mode:<raw value>".
    std::string id() const;
    std::string title() const;
    std::string subtitle() const;
    std::string_view symbolName() const;
    /// Kinds and objects in the kind's colour; the rest primary when highlighted, else secondary.
    components::SystemColor tint(bool selected) const;

    bool operator==(const CommandPaletteResult&) const = default;

private:
    Value value_;
};

struct CommandPaletteEntry {
    std::string section;
    CommandPaletteResult result;

    std::string id() const { return result.id(); }
    /// The title, ", " and the subtitle: what assistive technology reads for the row.
    std::string accessibilityText() const;
    bool operator==(const CommandPaletteEntry&) const = default;
};

} // namespace dorvane::palette
