#include "Dorvane/helm/HelmDecodeError.h"

namespace dorvane::helm {

namespace {
const char* caseName(HelmDecodeError::Kind kind)
{
    return kind == HelmDecodeError::Kind::missingPayload ? "missingPayload" : "badEncoding";
}
} // namespace

HelmDecodeError::HelmDecodeError(Kind kind) : std::runtime_error(caseName(kind)), kind_(kind) {}

} // namespace dorvane::helm
