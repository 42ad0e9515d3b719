#include "Dorvane/fleet/FleetProbe.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/HttpClientError.h"
#include "Dorvane/client/TransportFailure.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace dorvane::fleet {
namespace {

using Unreachable = FleetProbe::Unreachable;
using Kind = Unreachable::Kind;
using client::HttpClientError;

template <typename E>
std::exception_ptr failure(E error)
{
    return std::make_exception_ptr(std::move(error));
}

TEST(FleetProbeClassification, PlacesEachFailureByItsTypeThenByItsPhrasesInGroupOrder)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        Unreachable expected;
    };
    const Case cases[] = {
        {"401", failure(client::DynamicClientError::httpStatus(401, "Unauthorized")), Unreachable::of(Kind::auth)},
        {"403", failure(client::DynamicClientError::httpStatus(403, "forbidden")), Unreachable::of(Kind::auth)},
        {"404", failure(client::DynamicClientError::httpStatus(404, "could not resolve")), Unreachable::other("HTTP 404")},
        {"503", failure(client::DynamicClientError::httpStatus(503, "")), Unreachable::other("HTTP 503")},
        {"409 as status", failure(client::DynamicClientError::httpStatus(409, "")), Unreachable::other("HTTP 409")},
        {"409 as conflict", failure(client::DynamicClientError::conflict("x")), Unreachable::other("HTTP 409")},
        {"bad URL", failure(client::DynamicClientError::badURL("/version")),
         Unreachable::other("Bad request URL: /version")},
        {"resolver before timeout",
         failure(HttpClientError(HttpClientError::Kind::connect, "Could not resolve a.invalid: timed out.")),
         Unreachable::of(Kind::dns)},
        {"handshake that timed out",
         failure(HttpClientError(HttpClientError::Kind::tls, "The TLS handshake failed: timeout.")), Unreachable::of(Kind::tls)},
        {"refused in any case", failure(std::runtime_error("Could not connect: Connection REFUSED.")), Unreachable::of(Kind::tcp)},
        {"ssl inside a word", failure(std::runtime_error("classless thing")), Unreachable::of(Kind::tls)},
        {"TLS layer's code in the debugging text",
         failure(HttpClientError(HttpClientError::Kind::closed, "Boom.",
                                 boost::system::error_code(boost::asio::ssl::error::stream_truncated))),
         Unreachable::of(Kind::tls)},
        {"connect timeout", failure(HttpClientError(HttpClientError::Kind::timedOut, "Could not connect: the connection timed out.")),
         Unreachable::of(Kind::tcp)},
        {"read deadline", failure(client::TransportFailure::deadlineExceeded(false)),
         Unreachable::other("Response completion deadline exceeded.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FleetProbe::classify(c.failure), c.expected) << c.name;
}

TEST(FleetProbeClassification, SummaryIsTheFirstNonEmptyLineCutAtTwoHundredCharacters)
{
    auto summary = [](std::string text) { return FleetProbe::failureSummary(failure(std::runtime_error(text))); };
    EXPECT_EQ(summary(std::string(250, 'x')), std::string(200, 'x') + "\u2026");
    EXPECT_EQ(summary(std::string(200, 'x')), std::string(200, 'x'));
    EXPECT_EQ(summary("\n\r\nsecond\nthird"), "second");
    EXPECT_EQ(summary("first\u2028second"), "first");
    EXPECT_EQ(summary("\n\n"), "\n\n");
    // Characters, not bytes: 201 two-byte letters keep 200 of them.
    std::string wide;
    for (int i = 0; i < 201; ++i)
        wide += "\u00e9";
    EXPECT_EQ(summary(wide), wide.substr(0, 400) + "\u2026");
}

} // namespace
} // namespace dorvane::fleet
