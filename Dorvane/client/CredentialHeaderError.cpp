/*
 * Composes the error message for a refused header value.
 */
#include "Dorvane/client/CredentialHeaderError.h"

namespace dorvane::client {

// The base is initialised first, so the message copies header before header_ moves from it.
CredentialHeaderError::CredentialHeaderError(std::string source, std::string header)
    : std::runtime_error("The " + source + " cannot be sent in the " + header +
                         " header: it holds a line break or another control character."),
      header_(std::move(header))
{
}

} // namespace dorvane::client
