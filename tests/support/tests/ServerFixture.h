// A fresh server per test, with helpers to parse answers.
#pragma once

#include "tests/support/TestApiServer.h"
#include "tests/support/tests/HttpsClient.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kubetest::testing {

class ServerFixture : public ::testing::Test {
protected:
    TestApiServer server;

    Reply call(const std::string& method, const std::string& target, const std::string& body = {},
               std::map<std::string, std::string> headers = {}, Auth auth = Auth::token) {
        if (!headers.count("Accept")) headers["Accept"] = "application/json";
        if (!body.empty() && !headers.count("Content-Type")) headers["Content-Type"] = "application/json";
        HttpsClient client(server, auth);
        return client.request(method, target, body, headers);
    }
    Reply get(const std::string& target, const std::string& accept = "application/json", Auth auth = Auth::token) {
        return call("GET", target, {}, {{"Accept", accept}}, auth);
    }
    static boost::json::object parse(const std::string& body) { return boost::json::parse(body).as_object(); }

    boost::json::object seedPod(const std::string& ns, const std::string& name, const std::string& labels = "{}") {
        return server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":")" + name +
                                              R"(","namespace":")" + ns + R"(","labels":)" + labels +
                                              R"(},"spec":{"nodeName":"node-a","containers":[{"name":"app","image":"app:1"}]}})")
                               .as_object());
    }
    static std::string table() { return "application/json;as=Table;v=v1;g=meta.k8s.io"; }
};

}  // namespace kubetest::testing
