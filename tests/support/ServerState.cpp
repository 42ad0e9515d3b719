#include "tests/support/ServerState.h"

namespace kubetest {

void ServerState::record(RecordedRequest request) {
    std::lock_guard lock(mutex_);
    // Bounded, so that a long churned run does not grow without end.
    if (requests_.size() >= 100000) requests_.erase(requests_.begin(), requests_.begin() + 50000);
    requests_.push_back(std::move(request));
}

std::vector<RecordedRequest> ServerState::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ServerState::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::optional<std::string> ServerState::globalWarning() const {
    std::lock_guard lock(mutex_);
    return warning_;
}

void ServerState::setGlobalWarning(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    warning_ = std::move(text);
}

}  // namespace kubetest
