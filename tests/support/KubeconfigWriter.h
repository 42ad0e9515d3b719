// The kubeconfig of a running server: one cluster entry trusting its CA and a context per user.
#pragma once

#include "tests/support/TestApiServer.h"

#include <string>

namespace kubetest {

std::string kubeconfigText(const std::string& url, std::uint16_t closedPort, const Credentials& credentials);

}  // namespace kubetest
