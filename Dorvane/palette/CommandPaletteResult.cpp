#include "Dorvane/palette/CommandPaletteResult.h"

#include "Dorvane/components/KindAppearance.h"

namespace dorvane::palette {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

constexpr std::string_view middleDot = " \u00b7 ";

std::string_view modeSubtitle(shell::WindowMode mode)
{
    switch (mode) {
    case shell::WindowMode::firehose:
        return "cluster-wide event stream";
    case shell::WindowMode::certificates:
        return "expiry and rotation dashboard";
    case shell::WindowMode::helm:
        return "release ledger, read-only";
    case shell::WindowMode::detector:
        return "objects stuck mid-deletion";
    case shell::WindowMode::topology:
        return "Cluster API ownership tree";
    }
    return {};
}

} // namespace

std::string CommandPaletteResult::id() const
{
    return std::visit(Overloaded{
                          [](const client::ResourceKind& kind) { return "kind:" + kind.id(); },
                          [](const ClusterSession::NamespaceScope& scope) {
                              return scope.isNamed() ? "ns:" + scope.name() : std::string("ns:*");
                          },
                          [](const ContextResult& context) { return "ctx:" + context.name; },
                          [](const PaletteWorkspace& workspace) { return "ws:" + workspace.id; },
                          [](const ObjectResult& object) { return "obj:" + object.kind.id() + ":" + object.hit.id; },
                          [](shell::WindowMode mode) { return "mode:" + std::string(shell::rawValue(mode)); },
                      },
                      value_);
}

std::string CommandPaletteResult::title() const
{
    return std::visit(Overloaded{
                          [](const client::ResourceKind& kind) { return kind.kind; },
                          [](const ClusterSession::NamespaceScope& scope) {
                              return scope.isNamed() ? scope.name() : std::string("All namespaces");
                          },
                          [](const ContextResult& context) { return context.name; },
                          [](const PaletteWorkspace& workspace) { return workspace.name; },
                          [](const ObjectResult& object) { return object.hit.name; },
                          [](shell::WindowMode mode) { return std::string(shell::title(mode)); },
                      },
                      value_);
}

std::string CommandPaletteResult::subtitle() const
{
    return std::visit(Overloaded{
                          [](const client::ResourceKind& kind) {
                              std::string text = kind.resource;
                              for (const auto& shortName : kind.shortNames)
                                  text += ", " + shortName;
                              if (!kind.group.empty())
                                  text += std::string(middleDot) + kind.group;
                              return text;
                          },
                          [](const ClusterSession::NamespaceScope& scope) {
                              return std::string(scope.isNamed() ? "namespace" : "namespace scope");
                          },
                          [](const ContextResult&) { return std::string("context"); },
                          [](const PaletteWorkspace&) { return std::string("workspace"); },
                          [](const ObjectResult& object) {
                              std::string text = object.kind.kind;
                              if (object.hit.namespaceName)
                                  text += std::string(middleDot) + *object.hit.namespaceName;
                              return text;
                          },
                          [](shell::WindowMode mode) { return std::string(modeSubtitle(mode)); },
                      },
                      value_);
}

std::string_view CommandPaletteResult::symbolName() const
{
    return std::visit(Overloaded{
                          [](const client::ResourceKind& kind) { return components::kindAppearance(kind).symbolName; },
                          [](const ClusterSession::NamespaceScope& scope) {
                              return std::string_view(scope.isNamed() ? "folder" : "rectangle.stack");
                          },
                          [](const ContextResult&) { return std::string_view("rectangle.connected.to.line.below"); },
                          [](const PaletteWorkspace&) { return std::string_view("rectangle.grid.2x2"); },
                          [](const ObjectResult& object) {
                              return components::kindAppearance(object.kind).symbolName;
                          },
                          [](shell::WindowMode mode) { return shell::symbolName(mode); },
                      },
                      value_);
}

components::SystemColor CommandPaletteResult::tint(bool selected) const
{
    if (const auto* kind = as<client::ResourceKind>())
        return components::kindAppearance(*kind).tint;
    if (const auto* object = as<ObjectResult>())
        return components::kindAppearance(object->kind).tint;
    return selected ? components::SystemColor::primary : components::SystemColor::secondary;
}

std::string CommandPaletteEntry::accessibilityText() const { return result.title() + ", " + result.subtitle(); }

} // namespace dorvane::palette
