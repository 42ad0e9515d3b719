// One document of a revision's rendered manifest, with what its first lines say of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::helm {

struct ManifestDoc {
    std::int64_t index = 0;             // among the manifest's non-empty documents, from 0
    std::optional<std::string> source;  // from its "# Source: " line
    std::optional<std::string> kind;    // from its top-level "kind: " line
    std::optional<std::string> name;    // from the "  name: " line of its top-level "metadata:" block
    std::string text;                   // trimmed of white space at both ends

    std::int64_t id() const { return index; }
    /// Kind and name joined by " · ", those present; else the source; else "Document <index + 1>".
    std::string title() const;
    /// Whether a source line is shown under the title: only with both a source and a kind.
    bool showsSourceLine() const { return source && kind; }
    bool operator==(const ManifestDoc&) const = default;
};

} // namespace dorvane::helm
