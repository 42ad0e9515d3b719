/*
 * Builds the sentence for a kubeconfig error once, when the error is constructed. The kind picks
 * the wording and decides which roles subject and detail play in it; kinds tied to a field or
 * entry also give its position when the mark is known.
 */
#include "Platform/kube/KubeConfigError.h"

namespace dorvane::kube {

namespace {

// The leading space belongs to the result, so an unknown mark leaves no gap in the sentence.
std::string where(const yaml::Mark& mark) { return mark.known() ? " (" + yaml::describe(mark) + ")" : ""; }

std::string describe(KubeConfigError::Kind kind, const std::string& subject, const std::string& detail,
                     const yaml::Mark& mark)
{
    using Kind = KubeConfigError::Kind;
    switch (kind) {
    case Kind::unreadable:
        return "The kubeconfig " + subject + " cannot be read: " + detail;
    case Kind::invalidYaml:
        return "The kubeconfig is not valid YAML: " + detail;
    case Kind::invalidField:
        // The detail continues the sentence: "clusters[0].name" with "must be given" reads as "The
        // kubeconfig field clusters[0].name must be given."
        return "The kubeconfig field " + subject + where(mark) + " " + detail + ".";
    case Kind::contextNotFound:
        return "The kubeconfig has no context named \"" + subject + "\".";
    case Kind::clusterNotFound:
        return "The context \"" + subject + "\"" + where(mark) + " uses the cluster \"" + detail +
               "\", which the kubeconfig does not define.";
    case Kind::userNotFound:
        return "The context \"" + subject + "\"" + where(mark) + " uses the user \"" + detail +
               "\", which the kubeconfig does not define.";
    case Kind::missingServer:
        return "The cluster \"" + subject + "\"" + where(mark) + " has no server address.";
    case Kind::unsupportedAuthProvider:
        return "The user \"" + subject + "\"" + where(mark) + " signs in through the auth provider \"" + detail +
               "\", which Dorvane does not support. Use an exec credential plugin instead.";
    case Kind::conflictingCredentials:
        return "The user \"" + subject + "\"" + where(mark) + " sets more than one way to sign in (" + detail +
               "); keep one.";
    case Kind::invalidCredentials:
        return subject + where(mark) + ": " + detail + ".";
    }
    // Reached only when `kind` holds a value outside the enumeration.
    return "The kubeconfig cannot be used.";
}

} // namespace

// Members are initialised in declaration order, so description_ comes last and must read subject_,
// as `subject` has been moved from. The detail survives only inside the description.
KubeConfigError::KubeConfigError(Kind kind, std::string subject, std::string detail, yaml::Mark mark)
    : kind_(kind), subject_(std::move(subject)), mark_(mark),
      description_(describe(kind, subject_, detail, mark_))
{
}

} // namespace dorvane::kube
