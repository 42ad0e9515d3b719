// What the event stream shows of its rows: the type, namespace, kind and reason filters, the
// curated preset and the search, with the choices of the value filters and the served kind of an
// event's object. Pure functions of their inputs.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/events/FirehoseEvent.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::events {

enum class TypeFilter { all, warnings };
inline constexpr std::array<TypeFilter, 2> allTypeFilters{TypeFilter::all, TypeFilter::warnings};
/// "All", "Warnings".
std::string_view rawValue(TypeFilter filter);

enum class Preset { k3sCertExpiry };
inline constexpr std::array<Preset, 1> allPresets{Preset::k3sCertExpiry};
/// "k3sCertExpiry".
std::string_view rawValue(Preset preset);
/// "k3s certificate expiry".
std::string_view title(Preset preset);
/// The reasons an event must have to pass the preset.
const std::vector<std::string>& reasons(Preset preset);

struct FirehoseFilters {
    TypeFilter typeFilter = TypeFilter::all;
    std::optional<std::string> namespaceFilter;
    std::optional<std::string> kindFilter;
    std::optional<std::string> reasonFilter;
    std::optional<Preset> preset;
    std::string searchText;

    bool operator==(const FirehoseFilters&) const = default;

    /// Whether `event` passes every active filter; equality tests are exact, the search ignores case.
    bool matches(const FirehoseEvent& event) const;
    /// Any filter but the default; grouping does not count.
    bool hasActiveFilters() const { return *this != FirehoseFilters(); }
};

/// The events of `rows` that pass, in the order of `rows`.
std::vector<FirehoseEventPtr> visibleRows(const std::vector<FirehoseEventPtr>& rows, const FirehoseFilters& filters);

/// The distinct values of `rows`, sorted by plain string comparison, empty strings included.
std::vector<std::string> namespaceChoices(const std::vector<FirehoseEventPtr>& rows);
std::vector<std::string> kindChoices(const std::vector<FirehoseEventPtr>& rows);
std::vector<std::string> reasonChoices(const std::vector<FirehoseEventPtr>& rows);

/// The first kind of `catalog` with the object's group (from its apiVersion) and kind; the
/// version is not compared. None without an object or a kind.
std::optional<client::ResourceKind> resourceKind(const std::vector<client::ResourceKind>& catalog,
                                                 const std::optional<FirehoseEvent::InvolvedObject>& object);

} // namespace dorvane::events
