// The outcome of each source fetch of one scan: its coverage state and its parsed records.
#pragma once

#include "Dorvane/certificates/CertSourceCoverage.h"
#include "Dorvane/certificates/ParsedSources.h"

#include <vector>

namespace dorvane::certificates {

template <typename Record>
struct Fetched {
    CertSourceCoverage::State state;
    std::vector<Record> items; // empty unless the state is ok
};

struct FetchedSources {
    Fetched<ParsedSecretCert> secrets;
    std::vector<UnreadableSecret> unreadableSecrets; // TLS Secrets whose "tls.crt" gave nothing
    Fetched<ParsedCR> crs;
    Fetched<ParsedBundle> validating;
    Fetched<ParsedBundle> mutating;
    Fetched<ParsedBundle> apiServices;
    Fetched<ParsedBundle> crds;
    Fetched<PodMount> pods;
    Fetched<ParsedService> services;
};

} // namespace dorvane::certificates
