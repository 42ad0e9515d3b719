#include "Dorvane/details/DetailLoadState.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>

namespace dorvane::details {

DetailLoadToken DetailLoadToken::random()
{
    // One generator per thread: it is not safe to share, and seeding one is not cheap.
    thread_local boost::uuids::random_generator generate;
    const boost::uuids::uuid uuid = generate();
    DetailLoadToken token;
    std::copy(uuid.begin(), uuid.end(), token.bytes.begin());
    return token;
}

} // namespace dorvane::details
