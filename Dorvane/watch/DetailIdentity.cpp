/*
 * Folds the same three strings that equality compares into one value, so equal identities hash
 * alike.
 */
#include "Dorvane/watch/DetailIdentity.h"

#include <boost/container_hash/hash.hpp>

namespace dorvane::watch {

std::size_t DetailIdentity::hash() const
{
    std::size_t seed = 0;
    boost::hash_combine(seed, context);
    boost::hash_combine(seed, kind);
    boost::hash_combine(seed, uid);
    return seed;
}

} // namespace dorvane::watch
