#include "Dorvane/client/TransportFailure.h"

namespace dorvane::client {

namespace {
constexpr const char* mayHaveCommitted = " The operation may have committed. Check the live object before retrying.";

std::string text(TransportFailure::Kind kind, bool mutation, std::int64_t limit, const std::string& stage)
{
    using Kind = TransportFailure::Kind;
    const std::string suffix = mutation ? mayHaveCommitted : "";
    switch (kind) {
    case Kind::deadlineExceeded: return "Response completion deadline exceeded." + suffix;
    case Kind::responseTooLarge: return "Response exceeded " + std::to_string(limit) + " bytes." + suffix;
    case Kind::lineTooLarge: return "Stream line exceeded " + std::to_string(limit) + " bytes; continuity was lost.";
    case Kind::overflow:
        return stage + " queue exceeded " + std::to_string(limit) + " entries; continuity was lost.";
    case Kind::mutationResponseIncomplete:
        return std::string("The operation's response could not be received completely.") + mayHaveCommitted;
    case Kind::mutationNotSent: return "The operation was not sent, so nothing changed. " + stage;
    case Kind::mutationResponseInvalid:
        return std::string("The successful response could not be decoded.") + mayHaveCommitted;
    case Kind::incompleteWatchLine: return "Watch ended with an incomplete event; continuity was lost.";
    }
    return {};
}
} // namespace

TransportFailure::TransportFailure(Kind kind, bool mutation, std::int64_t limit, std::string stage)
    : std::runtime_error(text(kind, mutation, limit, stage)), kind_(kind), mutation_(mutation), limit_(limit),
      stage_(std::move(stage))
{
}

TransportFailure TransportFailure::deadlineExceeded(bool mutation)
{
    return TransportFailure(Kind::deadlineExceeded, mutation, 0, {});
}
TransportFailure TransportFailure::responseTooLarge(std::int64_t limit, bool mutation)
{
    return TransportFailure(Kind::responseTooLarge, mutation, limit, {});
}
TransportFailure TransportFailure::lineTooLarge(std::int64_t limit)
{
    return TransportFailure(Kind::lineTooLarge, false, limit, {});
}
TransportFailure TransportFailure::overflow(std::string stage, std::int64_t capacity)
{
    return TransportFailure(Kind::overflow, false, capacity, std::move(stage));
}
TransportFailure TransportFailure::mutationResponseIncomplete()
{
    return TransportFailure(Kind::mutationResponseIncomplete, true, 0, {});
}
TransportFailure TransportFailure::mutationNotSent(std::string cause)
{
    return TransportFailure(Kind::mutationNotSent, true, 0, std::move(cause));
}
TransportFailure TransportFailure::mutationResponseInvalid()
{
    return TransportFailure(Kind::mutationResponseInvalid, true, 0, {});
}
TransportFailure TransportFailure::incompleteWatchLine()
{
    return TransportFailure(Kind::incompleteWatchLine, false, 0, {});
}

bool TransportFailure::losesContinuity() const
{
    return kind_ == Kind::lineTooLarge || kind_ == Kind::overflow || kind_ == Kind::incompleteWatchLine;
}

bool TransportFailure::operator==(const TransportFailure& other) const
{
    return kind_ == other.kind_ && mutation_ == other.mutation_ && limit_ == other.limit_ && stage_ == other.stage_;
}

} // namespace dorvane::client
