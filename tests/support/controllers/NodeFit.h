// The scheduler's test of a node for a pod: the node is Ready, and each thing that keeps new pods off it
// (being cordoned, a NoSchedule or NoExecute taint) is tolerated by the pod.
#pragma once

#include <boost/json/object.hpp>

#include <string>
#include <vector>

namespace kubetest {

bool nodeFits(const boost::json::object& node, const boost::json::object& podSpec);

// The names of the nodes that fit the pod, in the order given.
std::vector<std::string> fittingNodes(const std::vector<boost::json::object>& nodes, const boost::json::object& podSpec);

// The scheduler's message on a pod that no node fits, naming what kept it off each node.
std::string noNodeFitsMessage(const std::vector<boost::json::object>& nodes, const boost::json::object& podSpec);

}  // namespace kubetest
