// The one error type of the YAML layer: reading, node access, JSON conversion and writing.
#pragma once

#include "Platform/yaml/Mark.h"

#include <cstddef>
#include <exception>
#include <string>

namespace dorvane::yaml {

class YamlError : public std::exception {
public:
    enum class Kind {
        syntax,            // libyaml rejected the text: detail = its problem, context = its context
        multipleDocuments, // a second document starts at mark
        duplicateKey,      // detail = the key
        unknownAlias,      // detail = the alias name
        recursiveAlias,    // detail = the alias name
        aliasLimit,        // detail = the budget passed ("100000 nodes")
        nestingLimit,      // limit = the deepest nesting allowed
        complexKey,        // a mapping key that is not a scalar
        wrongNodeKind,     // detail = the kind expected, context = the kind found ("a mapping", ...)
        invalidValue,      // detail = the text, context = the type its tag asks for
        notRepresentable,  // detail = the text, which JSON cannot hold (.inf, .nan)
        invalidMerge,      // a "<<" merge key whose value is not a mapping or a list of mappings
        emit,              // detail = libyaml's problem
    };

    YamlError(Kind kind, Mark mark, std::string detail = {}, std::string context = {},
              Mark contextMark = {}, std::size_t limit = 0);

    Kind kind() const { return kind_; }
    const Mark& mark() const { return mark_; }
    const std::string& detail() const { return detail_; }

    // The complete sentence shown to the user.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    Mark mark_;
    std::string detail_;
    std::string description_;
};

} // namespace dorvane::yaml
