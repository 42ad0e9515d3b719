#include "Dorvane/client/ExceptionText.h"

#include "Dorvane/client/DynamicClientError.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

namespace {

using dorvane::client::exceptionText;

TEST(ExceptionText, IsTheSentenceAUserCanRead)
{
    // A system error raised with its source location, as Asio's throwing calls do.
    static constexpr boost::source_location where = BOOST_CURRENT_LOCATION;
    const boost::system::error_code refused(boost::asio::error::connection_refused, &where);
    ASSERT_NE(std::string(boost::system::system_error(refused, "connect").what()), refused.message());

    struct Case {
        std::exception_ptr error;
        std::string text;
    };
    for (const auto& c : std::initializer_list<Case>{
             {std::make_exception_ptr(dorvane::client::DynamicClientError::httpStatus(503, "overloaded")),
              "HTTP 503: overloaded"},
             {std::make_exception_ptr(boost::system::system_error(refused, "connect")), refused.message()},
             {std::make_exception_ptr(std::runtime_error("Could not read the file.")), "Could not read the file."},
             {std::make_exception_ptr(42), "unknown error"},
         })
        EXPECT_EQ(exceptionText(c.error), c.text);
}

} // namespace
