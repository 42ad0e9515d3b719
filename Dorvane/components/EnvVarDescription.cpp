#include "Dorvane/components/EnvVarDescription.h"

#include "Dorvane/components/UnicodeText.h"

#include <array>

namespace dorvane::components {

bool isSensitiveEnvVarName(std::string_view name)
{
    static constexpr std::array<std::string_view, 8> markers{
        "TOKEN", "SECRET", "PASSWORD", "PASSWD", "APIKEY", "API_KEY", "CREDENTIAL", "PRIVATE_KEY"};
    const std::string upper = uppercased(name);
    for (std::string_view marker : markers) {
        if (upper.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

std::string envVarSourceDescription(const kube::EnvVar& variable)
{
    if (variable.value)
        return isSensitiveEnvVarName(variable.name) ? "***" : *variable.value;
    if (!variable.valueFrom)
        return {};
    const kube::EnvVarSource& source = *variable.valueFrom;
    if (source.secretKeyRef)
        return "<secret>";
    if (source.configMapKeyRef)
        return "<configMap>";
    if (source.fieldRef)
        return "<fieldRef: " + source.fieldRef->fieldPath + ">";
    if (source.resourceFieldRef)
        return "<resourceFieldRef: " + source.resourceFieldRef->resource + ">";
    return {};
}

} // namespace dorvane::components
