// The Priority admission plugin's part in a pod's creation: its priority and preemption policy come
// from the PriorityClass it names, else from the global default class (the lowest of several), else
// they are 0 and PreemptLowerPriority. A class that does not exist refuses the pod (403).
#pragma once

#include "tests/support/ObjectStore.h"

#include <boost/json/object.hpp>

namespace kubetest {

void admitPriority(const ObjectStore::Transaction& tx, boost::json::object& pod);

}  // namespace kubetest
