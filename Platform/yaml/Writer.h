// Writes a node tree as one YAML document with libyaml.
#pragma once

#include "Platform/yaml/Node.h"

#include <string>

namespace dorvane::yaml {

struct WriteOptions {
    int indent = 2;
    // The preferred line width; -1 never folds long scalars, 0 takes libyaml's default of 80.
    int width = -1;
    // Non-ASCII characters as they are; when false they are written escaped in double quotes.
    bool unicode = true;
};

// Not canonical, line feeds, no document markers, no directives and no anchors; keys in the tree's
// order; every recorded tag written (as "!!str", "!local"), so that a node read and written back
// reads as it did; scalar and collection styles as recorded, libyaml falling back where a style
// cannot hold the text. Throws YamlError (emit) without partial text.
std::string writeDocument(const Node& root, const WriteOptions& options = {});

} // namespace dorvane::yaml
