// Whether a certificate chains to one of a set of anchors, trusting nothing else (no system store).
// Any anchor may end the path, a non-root CA too. The dates are not checked: whether a certificate
// has expired is its expiry's business, not the chain's.
#pragma once

#include "Platform/x509/Certificate.h"

#include <span>

namespace dorvane::x509 {

bool chainsToAnchor(const Certificate& leaf, std::span<const Certificate> intermediates,
                    std::span<const Certificate> anchors);

} // namespace dorvane::x509
