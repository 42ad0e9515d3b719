/*
 * Decides which events pass the chosen filters, collects the values a filter can offer and finds
 * the catalog kind of an event's object. visibleRows asks matches for each row, and the three
 * choice functions share one helper that differs only in the field it reads. Rows are shared
 * pointers, so a filtered list refers to the same events as its input.
 */
#include "Dorvane/events/FirehoseFilters.h"

#include "Dorvane/components/UnicodeText.h"

#include <algorithm>
#include <functional>
#include <set>

namespace dorvane::events {
namespace {

// Reason, message, the involved object's name and the event namespace, those present, with spaces.
std::string searchTextOf(const FirehoseEvent& event)
{
    // The parts form one string, so a search such as "web-0 default" can match across the end of
    // the name and the start of the namespace.
    std::string text;
    auto add = [&](const std::optional<std::string>& part) {
        if (!part)
            return;
        if (!text.empty())
            text += ' ';
        text += *part;
    };
    add(event.reason);
    add(event.message);
    add(event.involvedObject ? event.involvedObject->name : std::nullopt);
    add(event.eventNamespace());
    return text;
}

std::vector<std::string> distinct(const std::vector<FirehoseEventPtr>& rows,
                                  const std::function<std::optional<std::string>(const FirehoseEvent&)>& value)
{
    // The ordered set removes duplicates and sorts in one go; rows without the value add nothing.
    std::set<std::string> values;
    for (const auto& row : rows)
        if (auto v = value(*row))
            values.insert(std::move(*v));
    return {values.begin(), values.end()};
}

} // namespace

std::string_view rawValue(TypeFilter filter)
{
    return filter == TypeFilter::all ? "All" : "Warnings";
}

// The parameter goes unread while Preset has a single value; a second one needs a case here, in
// title and in reasons.
std::string_view rawValue(Preset) { return "k3sCertExpiry"; }

std::string_view title(Preset) { return "k3s certificate expiry"; }

const std::vector<std::string>& reasons(Preset)
{
    // Static, so the returned reference stays valid after the call.
    static const std::vector<std::string> certificateExpiry{"CertificateExpirationWarning",
                                                            "CACertificateExpirationWarning"};
    return certificateExpiry;
}

bool FirehoseFilters::matches(const FirehoseEvent& event) const
{
    // An event without a type is no warning here, though the row draws it as one.
    if (typeFilter == TypeFilter::warnings && (!event.type || *event.type == "Normal"))
        return false;
    // Both sides are optionals: an event without a namespace is unequal to a set filter and fails.
    if (namespaceFilter && event.eventNamespace() != namespaceFilter)
        return false;
    if (kindFilter && (!event.involvedObject || event.involvedObject->kind != kindFilter))
        return false;
    if (reasonFilter && event.reason != reasonFilter)
        return false;
    if (preset) {
        const auto& wanted = reasons(*preset);
        // A missing reason is looked up as an empty string, which is not in the list, so the event
        // fails.
        if (std::find(wanted.begin(), wanted.end(), event.reason.value_or("")) == wanted.end())
            return false;
    }
    // Comes last, so the search text is built only for events that passed the other filters.
    return searchText.empty() || components::containsIgnoringCase(searchTextOf(event), searchText);
}

std::vector<FirehoseEventPtr> visibleRows(const std::vector<FirehoseEventPtr>& rows, const FirehoseFilters& filters)
{
    if (!filters.hasActiveFilters())
        return rows;
    std::vector<FirehoseEventPtr> visible;
    for (const auto& row : rows)
        if (filters.matches(*row))
            visible.push_back(row);
    return visible;
}

std::vector<std::string> namespaceChoices(const std::vector<FirehoseEventPtr>& rows)
{
    return distinct(rows, [](const FirehoseEvent& e) { return e.eventNamespace(); });
}

std::vector<std::string> kindChoices(const std::vector<FirehoseEventPtr>& rows)
{
    return distinct(rows, [](const FirehoseEvent& e) {
        return e.involvedObject ? e.involvedObject->kind : std::nullopt;
    });
}

std::vector<std::string> reasonChoices(const std::vector<FirehoseEventPtr>& rows)
{
    return distinct(rows, [](const FirehoseEvent& e) { return e.reason; });
}

std::optional<client::ResourceKind> resourceKind(const std::vector<client::ResourceKind>& catalog,
                                                 const std::optional<FirehoseEvent::InvolvedObject>& object)
{
    if (!object || !object->kind)
        return std::nullopt;
    const std::string apiVersion = object->apiVersion.value_or("");
    // Stays empty for a bare version such as "v1", which is how the core group is written.
    std::string group;
    if (apiVersion.find('/') != std::string::npos) {
        // The first non-empty piece between slashes: "apps" of "apps/v1".
        std::size_t start = 0;
        while (start < apiVersion.size()) {
            const auto slash = apiVersion.find('/', start);
            const auto end = slash == std::string::npos ? apiVersion.size() : slash;
            if (end > start) {
                group = apiVersion.substr(start, end - start);
                break;
            }
            // Skips an empty piece: for "/apps/v1" the first pass ends at 0, the next starts at 1
            // and finds "apps".
            start = end + 1;
        }
    }
    for (const auto& kind : catalog)
        if (kind.group == group && kind.kind == *object->kind)
            return kind;
    return std::nullopt;
}

} // namespace dorvane::events
