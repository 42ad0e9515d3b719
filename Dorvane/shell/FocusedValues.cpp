#include "Dorvane/shell/FocusedValues.h"

namespace dorvane::shell {

namespace {

const FocusedPayloads& nothingPublished()
{
    static const FocusedPayloads empty;
    return empty;
}

} // namespace

void FocusedValueRegistry::publish(PublisherId publisher, FocusedPayloads payloads)
{
    published_[publisher] = std::move(payloads);
    if (focused_ == publisher)
        changed();
}

void FocusedValueRegistry::withdraw(PublisherId publisher)
{
    if (published_.erase(publisher) == 0)
        return;
    if (focused_ == publisher) {
        focused_.reset();
        changed();
    }
}

void FocusedValueRegistry::setFocused(std::optional<PublisherId> publisher)
{
    if (focused_ == publisher)
        return;
    focused_ = publisher;
    changed();
}

const FocusedPayloads& FocusedValueRegistry::current() const
{
    if (!focused_)
        return nothingPublished();
    const auto found = published_.find(*focused_);
    return found == published_.end() ? nothingPublished() : found->second;
}

} // namespace dorvane::shell
