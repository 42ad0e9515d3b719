// What a section builder reads: the decoded object's JSON, the selected row and what the inspector
// knows besides (its load key, the context, the time it draws at).
#pragma once

#include "Dorvane/watch/RowItem.h"
#include "Platform/kube/Iso8601.h"

#include <boost/json/value.hpp>

#include <functional>
#include <string>

namespace dorvane::sections {

struct SectionInput {
    const boost::json::value& object;
    const watch::RowItem& row;
    std::string refreshKey;
    std::string contextName; // empty while the session has none
    kube::Timestamp now;
    /// A date as the user's locale writes it (the inspector passes the locale's); empty: localDateText.
    std::function<std::string(kube::Timestamp)> formatDate;

    /// The local time as "Dec 16, 2026, 04:12:09", for callers that know no locale.
    static std::string localDateText(kube::Timestamp time);
};

} // namespace dorvane::sections
