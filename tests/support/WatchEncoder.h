// Turns store changes into the lines of a watch response, in the format the watch asked for,
// applying its selectors the way the server does (an object leaving the selection is DELETED).
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ObjectStore.h"
#include "tests/support/TableConverter.h"

#include <optional>
#include <string>

namespace kubetest {

class WatchEncoder {
public:
    explicit WatchEncoder(const WatchPlan& plan);

    bool selects(const boost::json::object& object) const;
    // The line for a change, or none when the watch does not see it.
    std::optional<std::string> change(const Change& change);
    std::string added(const boost::json::object& object);
    std::string bookmark(std::uint64_t resourceVersion, bool initialEventsEnd);
    std::string error(const boost::json::object& status);

private:
    std::string event(const char* type, const boost::json::object& object);

    const WatchPlan& plan_;
    TableConverter converter_;
    bool first_ = true;
};

}  // namespace kubetest
