#include "Dorvane/client/HttpClientError.h"

namespace dorvane::client {

HttpClientError::HttpClientError(Kind kind, std::string description, boost::system::error_code code)
    : std::runtime_error(std::move(description)), kind_(kind), code_(code)
{
}

HttpClientError HttpClientError::sentNothing() const
{
    HttpClientError copy = *this;
    copy.beforeSending_ = true;
    return copy;
}

} // namespace dorvane::client
