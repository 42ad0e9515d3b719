#include "tests/support/Churn.h"

#include "tests/support/Json.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/Scenarios.h"

#include <boost/asio/post.hpp>
#include <boost/json.hpp>

namespace kubetest {

Churn::Churn(ServerState& state, boost::asio::io_context& context) : state_(state), timer_(context) {}

void Churn::setRate(double perSecond) {
    rate_ = perSecond;
    boost::asio::post(timer_.get_executor(), [self = shared_from_this()] {
        if (self->rate_.load() > 0 && !self->running_) {
            self->running_ = true;
            self->last_ = std::chrono::steady_clock::now();
            self->schedule();
        }
    });
}

void Churn::stop() {
    rate_ = 0;
    boost::asio::post(timer_.get_executor(), [self = shared_from_this()] { self->timer_.cancel(); });
}

void Churn::schedule() {
    timer_.expires_after(std::chrono::milliseconds(10));
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec || self->rate_.load() <= 0) {
            self->running_ = false;
            return;
        }
        self->tick();
        self->schedule();
    });
}

void Churn::tick() {
    auto now = std::chrono::steady_clock::now();
    owed_ += rate_.load() * std::chrono::duration<double>(now - last_).count();
    last_ = now;
    // Catch up at most one second of changes at a time.
    owed_ = std::min(owed_, rate_.load());
    while (owed_ >= 1) {
        changeOne();
        owed_ -= 1;
    }
}

void Churn::changeOne() {
    ++counter_;
    auto pods = state_.registry.find(ResourceId{"", "pods"});
    ObjectStore::Transaction tx(state_.store);
    auto victim = tx.after(pods->id(), cursor_);
    if (!victim) return;
    std::string ns = json::text(*victim, "metadata.namespace");
    std::string name = json::text(*victim, "metadata.name");
    cursor_ = ObjectStore::keyOf(ns, name);
    ++made_;
    if (counter_ % 10 == 0) {
        // Replace the pod: delete it and create a successor with the same owner.
        boost::json::object next = *victim;
        tx.erase(pods->id(), ns, name);
        std::string fresh = name.substr(0, name.rfind('-') + 1) + "c" + std::to_string(counter_);
        auto& metadata = next["metadata"].as_object();
        metadata["name"] = fresh;
        metadata["uid"] = json::randomUid();
        metadata["creationTimestamp"] = json::now();
        tx.put(pods->id(), ns, fresh, shape::ordered(*pods, next));
        return;
    }
    boost::json::object next = *victim;
    auto& annotations = json::ensureObject(next, "metadata.annotations");
    annotations["kubetest.example.com/churn"] = std::to_string(counter_);
    if (auto* statuses = next["status"].as_object().if_contains("containerStatuses"); statuses && statuses->is_array())
        for (auto& status : statuses->as_array())
            if (status.is_object() && counter_ % 3 == 0)
                status.as_object()["restartCount"] = json::integer(status.as_object(), "restartCount").value_or(0) + 1;
    tx.put(pods->id(), ns, name, std::move(next));
}

}  // namespace kubetest
