// Why a kubeconfig, or one context of it, cannot be used.
#pragma once

#include "Platform/yaml/Mark.h"

#include <exception>
#include <string>

namespace dorvane::kube {

class KubeConfigError : public std::exception {
public:
    enum class Kind {
        unreadable,             // subject = the file, detail = the system's reason
        invalidYaml,            // detail = the YAML layer's sentence
        invalidField,           // subject = the field's path, detail = what it must be
        contextNotFound,        // subject = the context
        clusterNotFound,        // subject = the context, detail = the cluster's name
        userNotFound,           // subject = the context, detail = the user's name
        missingServer,          // subject = the cluster
        unsupportedAuthProvider,// subject = the user, detail = the provider's name
        conflictingCredentials, // subject = the user, detail = the ways found ("token and basic")
        invalidCredentials,     // subject = the user or cluster entry, detail = what is wrong
    };

    KubeConfigError(Kind kind, std::string subject, std::string detail = {}, yaml::Mark mark = {});

    Kind kind() const { return kind_; }
    const std::string& subject() const { return subject_; }
    const yaml::Mark& mark() const { return mark_; }

    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string subject_;
    yaml::Mark mark_;
    std::string description_;
};

} // namespace dorvane::kube
