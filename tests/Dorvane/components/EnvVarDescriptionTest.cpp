#include "Dorvane/components/EnvVarDescription.h"

#include <gtest/gtest.h>

using namespace dorvane::components;
using dorvane::kube::EnvVar;
using dorvane::kube::EnvVarSource;

TEST(IsSensitiveEnvVarName, MatchesMarkersInAnyCase)
{
    struct Case {
        const char* name;
        bool sensitive;
    };
    for (auto [name, sensitive] : std::initializer_list<Case>{
             {"db_password", true},
             {"GITHUB_TOKEN", true},
             {"MyApiKey", true},
             {"AWS_SECRET_ACCESS_KEY", true},
             {"SMTP_PASSWD", true},
             {"API_KEY", true},
             {"GOOGLE_APPLICATION_CREDENTIALS", true},
             {"tls_private_key", true},
             {"PATH", false},
             {"API-KEY", false},
             {"KEY", false},
             {"", false},
         })
        EXPECT_EQ(isSensitiveEnvVarName(name), sensitive) << name;
}

TEST(EnvVarSourceDescription, ShowsValuesMasksSecretsAndNamesSources)
{
    const auto withSource = [](auto fill) {
        EnvVarSource source;
        fill(source);
        return source;
    };
    struct Case {
        EnvVar variable;
        const char* text;
    };
    const std::vector<Case> cases{
        {{"LOG_LEVEL", "debug", std::nullopt}, "debug"},
        {{"EMPTY", "", std::nullopt}, ""},
        {{"API_TOKEN", "", std::nullopt}, "***"},
        {{"DB_PASSWORD", "hunter2", std::nullopt}, "***"},
        {{"PLAIN", std::nullopt, withSource([](EnvVarSource& s) { s.secretKeyRef = {{"creds"}, "user", {}}; })},
         "<secret>"},
        {{"API_TOKEN", std::nullopt, withSource([](EnvVarSource& s) { s.secretKeyRef = {{"creds"}, "token", {}}; })},
         "<secret>"},
        {{"CONF", std::nullopt, withSource([](EnvVarSource& s) { s.configMapKeyRef = {{"app"}, "level", {}}; })},
         "<configMap>"},
        {{"POD", std::nullopt, withSource([](EnvVarSource& s) { s.fieldRef = {{"v1"}, "metadata.name"}; })},
         "<fieldRef: metadata.name>"},
        {{"CPU", std::nullopt,
          withSource([](EnvVarSource& s) { s.resourceFieldRef = {{"app"}, "limits.cpu", {}}; })},
         "<resourceFieldRef: limits.cpu>"},
        // A Secret reference wins over every other source set beside it.
        {{"BOTH", std::nullopt, withSource([](EnvVarSource& s) {
              s.configMapKeyRef = {{"app"}, "level", {}};
              s.secretKeyRef = {{"creds"}, "user", {}};
          })},
         "<secret>"},
        {{"NOTHING", std::nullopt, std::nullopt}, ""},
        {{"OTHER", std::nullopt, EnvVarSource{}}, ""},
    };
    for (const auto& [variable, text] : cases)
        EXPECT_EQ(envVarSourceDescription(variable), text) << variable.name;
}
