// A load slot of the inspector: the latest request begun for a selection, the value loaded for that
// selection and the message of a failed load. Only the latest request settles the slot, so a late
// answer for an earlier selection, or for an earlier load of the same one, is dropped.
//
// A reload of the same selection keeps showing the previous value while it runs; when it fails,
// the value stays too, marked stale by the failure beside it, so a passing error never blanks
// good data. Main thread only.
#pragma once

#include "Dorvane/watch/DetailIdentity.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace dorvane::details {

/// A random 128-bit token, new for every request.
struct DetailLoadToken {
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const DetailLoadToken&, const DetailLoadToken&) = default;
    static DetailLoadToken random();
};

template <typename Value>
class DetailLoadState {
public:
    struct Request {
        watch::DetailIdentity identity;
        DetailLoadToken token;
        friend bool operator==(const Request&, const Request&) = default;
    };

    /// Starts a load for `identity`: the value is cleared unless it belongs to that identity; any
    /// failure is cleared.
    Request begin(const watch::DetailIdentity& identity)
    {
        Request request{identity, DetailLoadToken::random()};
        if (!request_ || request_->identity != identity)
            value_.reset();
        request_ = request;
        failure_.reset();
        return request;
    }

    /// Takes the value when `request` is still the latest one; else nothing changes.
    void complete(Value value, const Request& request)
    {
        if (!isCurrent(request))
            return;
        value_ = std::move(value);
        failure_.reset();
    }

    /// Records the failure when `request` is still the latest one. A value of the same selection
    /// stays, stale.
    void fail(std::string message, const Request& request)
    {
        if (!isCurrent(request))
            return;
        failure_ = std::move(message);
    }

    /// The value loaded for `identity`, none when the latest request is for another.
    const Value* value(const watch::DetailIdentity& identity) const
    {
        return request_ && request_->identity == identity && value_ ? &*value_ : nullptr;
    }
    /// The failure of the latest request when it is for `identity`.
    std::optional<std::string> failure(const watch::DetailIdentity& identity) const
    {
        if (!request_ || request_->identity != identity)
            return std::nullopt;
        return failure_;
    }
    /// A value is shown although the latest load of its selection failed.
    bool isStale(const watch::DetailIdentity& identity) const { return value(identity) && failure(identity); }

    const std::optional<Request>& request() const { return request_; }

private:
    bool isCurrent(const Request& request) const { return request_ && *request_ == request; }

    std::optional<Request> request_;
    std::optional<Value> value_;
    std::optional<std::string> failure_;
};

} // namespace dorvane::details
