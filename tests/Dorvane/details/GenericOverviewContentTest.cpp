#include "Dorvane/details/GenericOverviewContent.h"

#include "Dorvane/details/GenericDetailModel.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/yaml/SecretMasking.h"
#include "tests/Dorvane/session/SessionTestSupport.h"

#include <gtest/gtest.h>

namespace dorvane::details {
namespace {

using namespace std::chrono_literals;
using dorvane::editing::SecretMasking;

client::ResourceKind coreKind(std::string resource, std::string kind)
{
    client::ResourceKind k;
    k.version = "v1";
    k.resource = std::move(resource);
    k.kind = std::move(kind);
    k.namespaced = true;
    return k;
}

class GenericOverviewContentTest : public testing::SessionBench {
protected:
    GenericOverviewContent contentFor(client::ResourceKind kind, watch::RowItem row)
    {
        auto session = newSession();
        std::optional<GenericOverviewContent> content;
        onMain([&] {
            GenericDetailModel model(session, std::make_shared<std::string>("Overview"),
                                     {GenericDetailModel::Tab::overview}, {std::move(kind), std::move(row), std::nullopt});
            content = GenericOverviewContent::of(model, now);
        });
        runFor(50ms); // the failed loads end
        return *content;
    }

    const kube::Timestamp now = kube::Timestamp(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1).time_since_epoch()) + 12h;
};

watch::RowItem rowWithAnnotations(std::map<std::string, std::string> annotations)
{
    watch::RowItem row;
    row.id = "u1";
    row.name = "db-credentials";
    row.namespaceName = "shop";
    row.metadata = kube::ObjectMeta{};
    row.metadata->uid = "u1";
    row.metadata->annotations = std::move(annotations);
    return row;
}

TEST_F(GenericOverviewContentTest, ASecretsCopyOfItselfIsHiddenWhereAnnotationsAreListed)
{
    const std::map<std::string, std::string> annotations{
        {std::string(SecretMasking::lastAppliedAnnotation), R"({"apiVersion":"v1","data":{"password":"aHVudGVyMg=="},"kind":"Secret"})"},
        {"example.com/original", R"({"kind":"Secret","stringData":{"token":"hunter2"}})"},
        {"owner", "team-a"}};
    const auto secret = contentFor(coreKind("secrets", "Secret"), rowWithAnnotations(annotations));
    EXPECT_EQ(secret.annotations.at(std::string(SecretMasking::lastAppliedAnnotation)), SecretMasking::concealedAnnotationText);
    EXPECT_EQ(secret.annotations.at("example.com/original"), SecretMasking::concealedAnnotationText);
    EXPECT_EQ(secret.annotations.at("owner"), "team-a");
    for (const auto& row : secret.metadataRows)
        EXPECT_EQ(row.value.find("aHVudGVy"), std::string::npos);

    const auto configMap = contentFor(coreKind("configmaps", "ConfigMap"), rowWithAnnotations(annotations));
    EXPECT_EQ(configMap.annotations, annotations) << "only a Secret holds its data in the annotation";
}

TEST_F(GenericOverviewContentTest, ARowWithoutMetadataHasOnlyTheRowsOwnFacts)
{
    watch::RowItem row;
    row.id = "shop/web";
    row.name = "web";
    row.namespaceName = "shop";
    row.created = now - 90s;
    const auto content = contentFor(coreKind("services", "Service"), row);
    EXPECT_FALSE(content.terminating.has_value());
    EXPECT_TRUE(content.owners.empty());
    std::vector<std::string> keys;
    for (const auto& r : content.metadataRows)
        keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Name", "Namespace", "Kind", "Created"}));
    EXPECT_EQ(content.metadataRows[2].value, "Service (v1)");
    EXPECT_EQ(content.metadataRows[3].value, " (1m ago)");
    EXPECT_EQ(content.loadFailure, "Not connected. Reconnect to load this object.");
}

} // namespace
} // namespace dorvane::details
