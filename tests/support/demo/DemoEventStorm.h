// A storm of core Events, as a busy cluster writes them: new events from the scheduler and the
// kubelets (probes failing, back-off, pulls, OOM kills), recurring ones counted up, and the oldest
// removed once more are kept than the API server's event TTL would leave.
#pragma once

#include "tests/support/demo/DemoBuilder.h"
#include "tests/support/demo/DemoScenario.h"

#include <boost/json/object.hpp>

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace kubetest {

class ObjectStore;

class DemoEventStorm {
public:
    // Events the storm keeps before it deletes its oldest.
    static constexpr std::size_t retained = 3000;

    explicit DemoEventStorm(DemoBuilder& builder) : builder_(builder) {}

    // Writes one change about one of `pods`: about three in five a new event, the rest a count raised on a recent one.
    void step(ObjectStore& store, const std::vector<DemoScenario::PodSlot>& pods);

private:
    struct Written {
        std::string namespaceName;
        std::string name;
    };
    boost::json::object newEvent(const boost::json::object& pod);

    DemoBuilder& builder_;
    std::deque<Written> written_; // oldest first
};

}  // namespace kubetest
