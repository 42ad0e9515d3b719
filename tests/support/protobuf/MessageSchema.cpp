#include "tests/support/protobuf/MessageSchema.h"

namespace kubetest::protobuf {
namespace {

using K = FieldKind;

constexpr MessageSpec empty{};

constexpr FieldSpec ownerReferenceFields[] = {
    {1, "kind", K::text},           {3, "name", K::text},
    {4, "uid", K::text},            {5, "apiVersion", K::text},
    {6, "controller", K::boolean, nullptr, false, true},
    {7, "blockOwnerDeletion", K::boolean, nullptr, false, true},
};
constexpr MessageSpec ownerReference{ownerReferenceFields};

constexpr FieldSpec objectMetaFields[] = {
    {1, "name", K::text},
    {2, "generateName", K::text},
    {3, "namespace", K::text},
    {5, "uid", K::text},
    {6, "resourceVersion", K::text},
    {7, "generation", K::integer},
    {8, "creationTimestamp", K::time},
    {9, "deletionTimestamp", K::time},
    {10, "deletionGracePeriodSeconds", K::integer, nullptr, false, true},
    {11, "labels", K::textMap},
    {12, "annotations", K::textMap},
    {13, "ownerReferences", K::message, &ownerReference, true},
    {14, "finalizers", K::text, nullptr, true},
};
constexpr MessageSpec objectMeta{objectMetaFields};

constexpr FieldSpec requirementFields[] = {
    {1, "key", K::text}, {2, "operator", K::text}, {3, "values", K::text, nullptr, true}};
constexpr MessageSpec requirement{requirementFields};

constexpr FieldSpec labelSelectorFields[] = {
    {1, "matchLabels", K::textMap}, {2, "matchExpressions", K::message, &requirement, true}};
constexpr MessageSpec labelSelector{labelSelectorFields};

constexpr FieldSpec containerPortFields[] = {
    {1, "name", K::text},     {2, "hostPort", K::integer}, {3, "containerPort", K::integer},
    {4, "protocol", K::text}, {5, "hostIP", K::text},
};
constexpr MessageSpec containerPort{containerPortFields};

constexpr FieldSpec envVarFields[] = {{1, "name", K::text}, {2, "value", K::text}};
constexpr MessageSpec envVar{envVarFields};

constexpr FieldSpec resourcesFields[] = {{1, "limits", K::quantityMap}, {2, "requests", K::quantityMap}};
constexpr MessageSpec resources{resourcesFields};

constexpr FieldSpec volumeMountFields[] = {
    {1, "name", K::text}, {2, "readOnly", K::boolean}, {3, "mountPath", K::text}, {4, "subPath", K::text}};
constexpr MessageSpec volumeMount{volumeMountFields};

constexpr FieldSpec containerFields[] = {
    {1, "name", K::text},
    {2, "image", K::text},
    {3, "command", K::text, nullptr, true},
    {4, "args", K::text, nullptr, true},
    {5, "workingDir", K::text},
    {6, "ports", K::message, &containerPort, true},
    {7, "env", K::message, &envVar, true},
    {8, "resources", K::message, &resources},
    {9, "volumeMounts", K::message, &volumeMount, true},
    {13, "terminationMessagePath", K::text},
    {14, "imagePullPolicy", K::text},
    {16, "stdin", K::boolean},
    {17, "stdinOnce", K::boolean},
    {18, "tty", K::boolean},
    {20, "terminationMessagePolicy", K::text},
};
constexpr MessageSpec container{containerFields};

constexpr FieldSpec localReferenceFields[] = {{1, "name", K::text}};
constexpr MessageSpec localReference{localReferenceFields};

constexpr FieldSpec podSpecFields[] = {
    {2, "containers", K::message, &container, true},
    {3, "restartPolicy", K::text},
    {4, "terminationGracePeriodSeconds", K::integer, nullptr, false, true},
    {5, "activeDeadlineSeconds", K::integer, nullptr, false, true},
    {6, "dnsPolicy", K::text},
    {7, "nodeSelector", K::textMap},
    {8, "serviceAccountName", K::text},
    {10, "nodeName", K::text},
    {11, "hostNetwork", K::boolean},
    {14, "securityContext", K::message, &empty},
    {15, "imagePullSecrets", K::message, &localReference, true},
    {16, "hostname", K::text},
    {17, "subdomain", K::text},
    {19, "schedulerName", K::text},
    {20, "initContainers", K::message, &container, true},
    {21, "automountServiceAccountToken", K::boolean, nullptr, false, true},
    {24, "priorityClassName", K::text},
};
constexpr MessageSpec podSpec{podSpecFields};

constexpr FieldSpec podTemplateFields[] = {{1, "metadata", K::message, &objectMeta}, {2, "spec", K::message, &podSpec}};
constexpr MessageSpec podTemplate{podTemplateFields};

constexpr FieldSpec rollingUpdateFields[] = {{1, "maxUnavailable", K::intOrString}, {2, "maxSurge", K::intOrString}};
constexpr MessageSpec rollingUpdate{rollingUpdateFields};

constexpr FieldSpec strategyFields[] = {{1, "type", K::text}, {2, "rollingUpdate", K::message, &rollingUpdate}};
constexpr MessageSpec strategy{strategyFields};

constexpr FieldSpec deploymentSpecFields[] = {
    {1, "replicas", K::integer, nullptr, false, true},
    {2, "selector", K::message, &labelSelector},
    {3, "template", K::message, &podTemplate},
    {4, "strategy", K::message, &strategy},
    {5, "minReadySeconds", K::integer},
    {6, "revisionHistoryLimit", K::integer, nullptr, false, true},
    {7, "paused", K::boolean},
    {9, "progressDeadlineSeconds", K::integer, nullptr, false, true},
};
constexpr MessageSpec deploymentSpec{deploymentSpecFields};

constexpr FieldSpec deploymentFields[] = {
    {1, "metadata", K::message, &objectMeta}, {2, "spec", K::message, &deploymentSpec}, {3, "status", K::message, &empty}};
constexpr MessageSpec deployment{deploymentFields};

constexpr FieldSpec namespaceSpecFields[] = {{1, "finalizers", K::text, nullptr, true}};
constexpr MessageSpec namespaceSpec{namespaceSpecFields};

constexpr FieldSpec namespaceFields[] = {
    {1, "metadata", K::message, &objectMeta}, {2, "spec", K::message, &namespaceSpec}, {3, "status", K::message, &empty}};
constexpr MessageSpec namespaceKind{namespaceFields};

constexpr FieldSpec configMapFields[] = {
    {1, "metadata", K::message, &objectMeta},
    {2, "data", K::textMap},
    {3, "binaryData", K::bytesMap},
    {4, "immutable", K::boolean, nullptr, false, true},
};
constexpr MessageSpec configMap{configMapFields};

constexpr FieldSpec secretFields[] = {
    {1, "metadata", K::message, &objectMeta},
    {2, "data", K::bytesMap},
    {3, "type", K::text},
    {4, "stringData", K::textMap},
    {5, "immutable", K::boolean, nullptr, false, true},
};
constexpr MessageSpec secret{secretFields};

constexpr FieldSpec resourceAttributesFields[] = {
    {1, "namespace", K::text}, {2, "verb", K::text},        {3, "group", K::text}, {4, "version", K::text},
    {5, "resource", K::text},  {6, "subresource", K::text}, {7, "name", K::text},
};
constexpr MessageSpec resourceAttributes{resourceAttributesFields};

constexpr FieldSpec nonResourceAttributesFields[] = {{1, "path", K::text}, {2, "verb", K::text}};
constexpr MessageSpec nonResourceAttributes{nonResourceAttributesFields};

constexpr FieldSpec accessReviewSpecFields[] = {
    {1, "resourceAttributes", K::message, &resourceAttributes},
    {2, "nonResourceAttributes", K::message, &nonResourceAttributes},
};
constexpr MessageSpec accessReviewSpec{accessReviewSpecFields};

constexpr FieldSpec accessReviewFields[] = {
    {1, "metadata", K::message, &objectMeta}, {2, "spec", K::message, &accessReviewSpec}, {3, "status", K::message, &empty}};
constexpr MessageSpec accessReview{accessReviewFields};

constexpr FieldSpec rulesReviewSpecFields[] = {{1, "namespace", K::text}};
constexpr MessageSpec rulesReviewSpec{rulesReviewSpecFields};

constexpr FieldSpec rulesReviewFields[] = {
    {1, "metadata", K::message, &objectMeta}, {2, "spec", K::message, &rulesReviewSpec}, {3, "status", K::message, &empty}};
constexpr MessageSpec rulesReview{rulesReviewFields};

constexpr FieldSpec selfReviewFields[] = {{1, "metadata", K::message, &objectMeta}, {2, "status", K::message, &empty}};
constexpr MessageSpec selfReview{selfReviewFields};

constexpr FieldSpec boundObjectFields[] = {
    {1, "kind", K::text}, {2, "apiVersion", K::text}, {3, "name", K::text}, {4, "uid", K::text}};
constexpr MessageSpec boundObject{boundObjectFields};

constexpr FieldSpec tokenRequestSpecFields[] = {
    {1, "audiences", K::text, nullptr, true},
    {3, "boundObjectRef", K::message, &boundObject},
    {4, "expirationSeconds", K::integer, nullptr, false, true},
};
constexpr MessageSpec tokenRequestSpec{tokenRequestSpecFields};

constexpr FieldSpec tokenRequestFields[] = {
    {1, "metadata", K::message, &objectMeta}, {2, "spec", K::message, &tokenRequestSpec}, {3, "status", K::message, &empty}};
constexpr MessageSpec tokenRequest{tokenRequestFields};

struct KindEntry {
    std::string_view apiVersion;
    std::string_view kind;
    const MessageSpec* message;
};

constexpr KindEntry kinds[] = {
    {"v1", "Namespace", &namespaceKind},
    {"v1", "ConfigMap", &configMap},
    {"v1", "Secret", &secret},
    {"apps/v1", "Deployment", &deployment},
    {"authorization.k8s.io/v1", "SelfSubjectAccessReview", &accessReview},
    {"authorization.k8s.io/v1", "SelfSubjectRulesReview", &rulesReview},
    {"authentication.k8s.io/v1", "SelfSubjectReview", &selfReview},
    {"authentication.k8s.io/v1", "TokenRequest", &tokenRequest},
};

}  // namespace

const FieldSpec* MessageSpec::field(int number) const {
    for (const auto& f : fields)
        if (f.number == number) return &f;
    return nullptr;
}

const MessageSpec* messageOfKind(std::string_view apiVersion, std::string_view kind) {
    for (const auto& entry : kinds)
        if (entry.apiVersion == apiVersion && entry.kind == kind) return entry.message;
    return nullptr;
}

}  // namespace kubetest::protobuf
