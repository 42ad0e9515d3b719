// The test API server with one running pod to exec into: "web" in "default", container "app".
#pragma once

#include "Dorvane/streaming/ExecSession.h"
#include "Dorvane/streaming/KubeWebSocket.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/streaming/WebPod.h"
#include "tests/support/TestApiServer.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace streamingtest {

class ExecPodFixture : public testing::Test {
protected:
    ExecPodFixture()
    {
        server.seed(boost::json::parse(dorvane::testing::webPod).as_object());
    }

    // An interactive shell in the pod's container, as the exec terminal opens it.
    std::shared_ptr<dorvane::streaming::ExecSession> openShell()
    {
        using dorvane::streaming::KubeWebSocket;
        auto request = dorvane::streaming::ExecSession::shellRequest("default", "web", "app");
        auto raw = clienttest::run(KubeWebSocket::connect(config, request.path, request.query, request.subprotocols));
        return std::make_shared<dorvane::streaming::ExecSession>(std::make_shared<KubeWebSocket>(std::move(raw)));
    }

    kubetest::TestApiServer server;
    dorvane::kube::ClientConfiguration config = clienttest::tokenConfig(server);
};

} // namespace streamingtest
