// The schemas of the built-in kinds the demo holds, as a small table of definitions and fields, from
// which the OpenAPI documents are generated and unknown fields are found.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kubetest::schema {

// `type` is "string", "integer", "boolean", "map" (of strings), "quantity", "int-or-string", "object"
// (free-form), or the short name of a definition; `array` marks a list of that type.
struct Field {
    std::string_view name;
    std::string_view type;
    std::string_view description;
    bool array = false;
};

struct Definition {
    std::string_view name;          // "io.k8s.api.apps.v1.Deployment"
    std::string_view description;
    std::span<const Field> fields;
    std::string_view group = {};    // set for a top-level kind
    std::string_view version = {};
    std::string_view kind = {};

    const Field* field(std::string_view name) const;
};

std::span<const Definition> definitions();
const Definition* find(std::string_view name);
// The definition of a top-level kind; null when the table has none.
const Definition* ofKind(std::string_view group, std::string_view version, std::string_view kind);
// A field's definition when its type is one; null for scalars, maps and free-form objects.
const Definition* definitionOf(const Field& field);

}  // namespace kubetest::schema
