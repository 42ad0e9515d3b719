// The inspector's read of the selected object: one GET of the row's object, checked to be that very
// object, decoded as JSON and, for a core pod, as a typed Pod.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/watch/RowItem.h"
#include "Platform/kube/models/Pod.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <variant>

namespace dorvane::details {

/// What the object load keeps: the body as received, its JSON tree, and for a core pod the typed
/// Pod (none when the body does not decode as one).
struct LoadedDetail {
    std::string data;
    client::JSONValue object;
    std::optional<kube::Pod> pod;
};

/// Failure texts the load ends with.
inline constexpr const char* notConnectedObjectText = "Not connected. Reconnect to load this object.";
inline constexpr const char* objectReplacedText = "The object was replaced. Select its current row to load it.";
inline constexpr const char* objectLoadFailurePrefix = "Could not load the object: ";

/// The row's object path, each name one percent-encoded segment; the namespace only for a
/// namespaced kind whose row has one. std::invalid_argument for a name that is no single segment.
std::string objectPath(const client::ResourceKind& kind, const watch::RowItem& row);

/// Whether a loaded object is the row's: its name, its namespace (both absent or equal) and, when
/// the row has a UID, its UID.
bool answersRow(const client::JSONValue& object, const watch::RowItem& row);

/// Reads the object; never throws except for cancellation, every failure ends as its text. The
/// body is decoded off the caller's thread.
boost::asio::awaitable<std::variant<LoadedDetail, std::string>> loadObject(std::optional<client::DynamicClient> client,
                                                                          client::ResourceKind kind,
                                                                          watch::RowItem row);

} // namespace dorvane::details
