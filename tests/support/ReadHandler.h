// GET of one object, LIST with paging and selectors, and the plan of a WATCH, in every output format.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"
#include "tests/support/ServerState.h"

namespace kubetest {

class ReadHandler {
public:
    explicit ReadHandler(ServerState& state) : state_(state) {}

    ApiResponse get(const ResourceTarget& target, const OutputFormat& format);
    ApiResponse list(const ResourceTarget& target, const ApiRequest& request, const OutputFormat& format);
    ApiResponse watch(const ResourceTarget& target, const ApiRequest& request, const OutputFormat& format);

    // A subresource "scale" document of a scalable object.
    static boost::json::object scaleOf(const ResourceType& type, const boost::json::object& object);

private:
    ServerState& state_;
};

// The output format with its includeObject checked (400 for a value the server refuses).
OutputFormat withIncludeObject(OutputFormat format, const ApiRequest& request);

}  // namespace kubetest
