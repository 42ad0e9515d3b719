// What the sweep reads of one kind's metadata-only list: the items that carry a deletion
// timestamp, decoded where the response was read, so that only those reach the main thread.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::detector {

struct RawOwner {
    std::string kind;
    std::string name;
    std::string uid;        // empty when absent
    std::string apiVersion; // empty when absent
    bool operator==(const RawOwner&) const = default;
};

struct TerminatingItem {
    std::string uid;
    std::optional<std::string> resourceVersion;
    std::string name;
    std::optional<std::string> namespaceName;
    kube::Timestamp deletionTimestamp;
    std::vector<std::string> finalizers;
    std::vector<RawOwner> owners;
    bool operator==(const TerminatingItem&) const = default;
};

struct TerminatingList {
    std::vector<TerminatingItem> items;

    /// The items of "items" when it is an array (none otherwise) that have a string uid and name and
    /// a deletion timestamp written to the whole second; other items are left out.
    static TerminatingList fromJSON(const boost::json::value& body);
    /// One item, or none when it is not terminating as the sweep reads it.
    static std::optional<TerminatingItem> item(const boost::json::value& item);
};

/// The whole-second form the API server writes ("2026-01-02T03:04:05Z" or an offset); no fraction.
std::optional<kube::Timestamp> parseWholeSecondTimestamp(std::string_view text);

/// The API group of an owner reference's apiVersion: the part before the first "/", or the core
/// group ("") when there is no "/".
std::string ownerGroup(std::string_view apiVersion);

} // namespace dorvane::detector
