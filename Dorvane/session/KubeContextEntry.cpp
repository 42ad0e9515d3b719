/*
 * Shortens a context's server URL to host and port for display, and hashes an entry over the same
 * five fields its defaulted equality compares, so equal entries hash alike.
 */
#include "Dorvane/session/KubeContextEntry.h"

#include <boost/container_hash/hash.hpp>
#include <boost/url/parse.hpp>

namespace dorvane {

std::optional<std::string> KubeContextEntry::serverDisplay() const
{
    if (!server)
        return std::nullopt;
    auto url = boost::urls::parse_uri(*server);
    if (!url || !url->has_authority() || url->encoded_host().empty())
        return server;
    std::string display(url->encoded_host());
    if (!url->has_port() || url->port().empty())
        return display;
    // The port in decimal, leading zeros dropped; one beyond 65535 is no URL at all.
    unsigned long port = 0;
    for (char digit : url->port()) {
        port = port * 10 + static_cast<unsigned long>(digit - '0');
        if (port > 65535)
            return server;
    }
    return display + ":" + std::to_string(port);
}

std::size_t KubeContextEntry::hash() const
{
    std::size_t seed = 0;
    boost::hash_combine(seed, name);
    boost::hash_combine(seed, clusterName);
    boost::hash_combine(seed, userName);
    boost::hash_combine(seed, defaultNamespace);
    boost::hash_combine(seed, server);
    return seed;
}

} // namespace dorvane
