// The node's part in ephemeral containers: the kubelet starts each one a pod's spec gains and reports it
// in status.ephemeralContainerStatuses, running from then on. An ephemeral container is never restarted.
#pragma once

#include <boost/json/object.hpp>

#include <chrono>
#include <string>

namespace kubetest::pods {

// Gives every ephemeral container of `pod` without a status a running one, started at `now`; the
// statuses of those already started stay as they are.
void startEphemeralContainers(boost::json::object& pod, std::chrono::system_clock::time_point now);
// Whether `container` is one of the pod's ephemeral containers.
bool isEphemeral(const boost::json::object& pod, const std::string& container);
// The process of a running ephemeral container ended with `exitCode` at `now`: it is terminated for good.
void stopEphemeralContainer(boost::json::object& pod, const std::string& container, int exitCode,
                            std::chrono::system_clock::time_point now);

}  // namespace kubetest::pods
