// events.k8s.io/v1 Events: a second view of the core Events, as a real server has one store behind both.
// Requests through it read and write the core objects, converted each way (involvedObject is
// `regarding`, message is `note`, count is `deprecatedCount`, ...).
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"

#include <boost/json/object.hpp>

#include <functional>

namespace kubetest {

struct ServerState;

class EventsView {
public:
    static bool serves(const ResourceType& type) { return type.group == "events.k8s.io" && type.resource == "events"; }
    static boost::json::object fromCore(const boost::json::object& core);
    static boost::json::object toCore(const boost::json::object& event);

    // Answers `verb` on the view's `target` through `core`, which answers a verb on the core Events.
    using CoreHandler = std::function<ApiResponse(const ResourceTarget&, const std::string& verb, const ApiRequest&)>;
    static ApiResponse answer(ServerState& state, const ResourceTarget& target, const std::string& verb,
                              const ApiRequest& request, const CoreHandler& core);
};

}  // namespace kubetest
