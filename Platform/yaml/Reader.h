// Reads one YAML document into a node tree with libyaml.
#pragma once

#include "Platform/yaml/Node.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace dorvane::yaml {

struct ReadOptions {
    // A key that appears twice in one mapping is an error unless this is set; then both entries stay.
    bool allowDuplicateKeys = false;
    // Aliases are resolved by copying the anchored node; the nodes of anchored subtrees and of every
    // alias copy count against this budget (a small text must not unfold into billions of nodes).
    std::size_t aliasNodeBudget = 100'000;
    // The same for the bytes of scalar text in those copies (one long scalar aliased many times).
    std::size_t aliasTextBudget = 64 * 1024 * 1024;
    // Deeper nesting is an error, so that nothing built from the tree runs out of stack.
    std::size_t maxDepth = 512;
};

// Parses exactly one document. Empty when the text holds none (empty, or only comments and blank
// lines). Throws YamlError on a syntax error, a second document (reported as its syntax error when
// it has one), and the cases of ReadOptions; every error carries the line and column.
std::optional<Node> readDocument(std::string_view text, const ReadOptions& options = {});

} // namespace dorvane::yaml
