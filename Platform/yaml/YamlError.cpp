#include "Platform/yaml/YamlError.h"

namespace dorvane::yaml {
namespace {

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

// " at line 3, column 7", or nothing for a node built in code.
std::string at(const Mark& mark) { return mark.known() ? " at " + describe(mark) : std::string(); }

std::string sentence(YamlError::Kind kind, const Mark& mark, const std::string& detail,
                     const std::string& context, const Mark& contextMark, std::size_t limit)
{
    using Kind = YamlError::Kind;
    switch (kind) {
    case Kind::syntax: {
        std::string text = "The YAML text is not valid" + at(mark) + ": " + detail;
        if (!context.empty())
            text += " (" + context + at(contextMark) + ")";
        return text + ".";
    }
    case Kind::multipleDocuments:
        return "The YAML text holds more than one document; the second one starts" + at(mark) + ".";
    case Kind::duplicateKey:
        return "The key " + quoted(detail) + " appears twice in one mapping" + at(mark) + ".";
    case Kind::unknownAlias:
        return "The alias " + quoted("*" + detail) + at(mark) + " refers to no anchor defined before it.";
    case Kind::recursiveAlias:
        return "The alias " + quoted("*" + detail) + at(mark) + " refers to a node that contains it.";
    case Kind::aliasLimit:
        return "The aliases of the YAML text expand to more than " + detail + at(mark) + ".";
    case Kind::nestingLimit:
        return "The YAML text nests deeper than " + std::to_string(limit) + " levels" + at(mark) + ".";
    case Kind::complexKey:
        return "A mapping key" + at(mark) + " is not a scalar; only scalar keys are supported.";
    case Kind::wrongNodeKind:
        return "Expected " + detail + at(mark) + ", but found " + context + ".";
    case Kind::invalidValue:
        return "The value " + quoted(detail) + at(mark) + " is not a valid " + context + ".";
    case Kind::notRepresentable:
        return "The value " + quoted(detail) + at(mark) + " cannot be represented in JSON.";
    case Kind::invalidMerge:
        return "The merge key" + at(mark) + " must hold a mapping or a list of mappings.";
    case Kind::emit:
        return "The YAML text could not be written: " + detail + ".";
    }
    return "The YAML text could not be handled.";
}

} // namespace

YamlError::YamlError(Kind kind, Mark mark, std::string detail, std::string context, Mark contextMark,
                     std::size_t limit)
    : kind_(kind), mark_(mark), detail_(std::move(detail)),
      description_(sentence(kind, mark, detail_, context, contextMark, limit))
{
}

} // namespace dorvane::yaml
