// How a failed version request becomes the reason a fleet card explains.
#include "Dorvane/fleet/FleetProbe.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/components/UnicodeText.h"
#include "Dorvane/fleet/ErrorDebugText.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvane::fleet {
namespace {

using Kind = FleetProbe::Unreachable::Kind;

struct PhraseGroup {
    Kind kind;
    std::vector<std::string_view> phrases;
};

// Tested in this order; the first group with a hit decides. "asio.ssl" is the category our TLS
// layer's error codes carry in the debugging text.
const std::array<PhraseGroup, 3>& phraseGroups()
{
    static const std::array<PhraseGroup, 3> groups{{
        {Kind::dns, {"nodename nor servname", "name or service not known", "could not resolve", "unknownhost", "no such host"}},
        {Kind::tls, {"certificate", "handshake", "sslerror", "asio.ssl", "boringssl", "tls", "ssl"}},
        {Kind::tcp,
         {"connection refused", "connection reset", "timed out", "timeout", "network is unreachable", "no route to host",
          "connectfailed", "connecttimeout", "channel"}},
    }};
    return groups;
}

// The byte lengths of the line breaks at `at`: LF, VT, FF, CR (CR LF as one), NEL, LS and PS.
std::size_t lineBreakLength(std::string_view text, std::size_t at)
{
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\r')
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f')
        return 1;
    const auto rest = text.substr(at);
    if (rest.starts_with("\xC2\x85"))
        return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
        return 3;
    return 0;
}

std::string firstLine(const std::string& text)
{
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (const auto length = lineBreakLength(text, at)) {
            if (at > start)
                return text.substr(start, at - start);
            at += length;
            start = at;
        } else {
            ++at;
        }
    }
    return start < text.size() ? text.substr(start) : text;
}

} // namespace

FleetProbe::Unreachable FleetProbe::classify(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const client::DynamicClientError& error) {
        switch (error.kind()) {
        case client::DynamicClientError::Kind::httpStatus:
            if (error.code() == 401 || error.code() == 403)
                return Unreachable::of(Kind::auth);
            return Unreachable::other("HTTP " + std::to_string(error.code()));
        case client::DynamicClientError::Kind::badURL: return Unreachable::other("Bad request URL: " + error.path());
        case client::DynamicClientError::Kind::conflict: return Unreachable::other("HTTP 409");
        }
    } catch (...) {
    }
    const auto search = components::lowercased(client::exceptionText(failure) + " " + errorDebugText(failure));
    for (const auto& group : phraseGroups())
        for (const auto phrase : group.phrases)
            if (search.find(phrase) != std::string::npos)
                return Unreachable::of(group.kind);
    return Unreachable::other(failureSummary(failure));
}

std::string FleetProbe::failureSummary(const std::exception_ptr& failure)
{
    const auto line = firstLine(client::exceptionText(failure));
    const auto characters = components::graphemeClusters(line);
    if (characters.size() <= 200)
        return line;
    std::string cut;
    for (std::size_t i = 0; i < 200; ++i)
        cut += characters[i];
    return cut + "\u2026";
}

} // namespace dorvane::fleet
