// Decodes a request body in the API server's protobuf encoding: the "k8s\0" magic, a runtime.Unknown
// envelope naming the apiVersion and kind, and the object's message, into the JSON object stored.
#pragma once

#include <boost/json/object.hpp>

#include <string_view>

namespace kubetest::protobuf {

// Throws WireError (with the reason as its text) when the body is not such an object or its kind is
// not one the server decodes. Fields the server does not know are skipped, as a real server would.
// An envelope without apiVersion and kind is taken as `apiVersion` and `kind`, as a server takes it as
// the kind its URL names.
boost::json::object decodeObject(std::string_view body, std::string_view apiVersion = {}, std::string_view kind = {});

}  // namespace kubetest::protobuf
