/*
 * Sends bodies whose JSON types or key names do not fit the Kubernetes types and checks that the
 * test server refuses them with the status and wording of the Go API server. The fixture seeds a
 * ConfigMap and a Node, and each test runs a table of requests against them or against objects it
 * seeds itself. Mistyped creates and updates fail in decoding with 400, while patches fail with
 * 422 and a text that depends on the patch format. The type tests then read the server's store
 * directly to see that refused requests changed nothing.
 */
#include "tests/support/tests/ServerFixture.h"

namespace kubetest::testing {
namespace {

class TypeValidationTest : public ServerFixture {
protected:
    // Runs before each test. The value "1" under data.a is what later checks look for after
    // refused writes, so changing it here breaks them.
    void SetUp() override {
        server.seed(parse(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"cm","namespace":"default"},"data":{"a":"1"}})"));
        server.seed(parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"node-a"},"spec":{}})"));
    }
    // The collection path, used as it is for a POST; tests append "/cm" to reach the seeded
    // object.
    const std::string configMaps = "/api/v1/namespaces/default/configmaps";
};

TEST_F(TypeValidationTest, MistypedMembersOfCreatesAndUpdatesAreRefusedAsTheDecoderDoes) {
    // A message names the JSON kind found, the Go struct that directly holds the field, the path
    // from the root without list indexes, and the type wanted. So a bad port is reported as
    // ServicePort.spec.ports.port. For a bad map member the wanted type is that of the map's
    // values (string), but for a bad map it is the whole map type. A number is quoted only where a
    // number is allowed but this one does not fit: 1.5 is not whole, and 3000000000 exceeds the
    // int32 limit of 2147483647.
    struct Case {
        std::string method, path, body, message;
    } cases[] = {
        {"POST", configMaps, R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"n"},"data":{"port":8080}})",
         "ConfigMap in version \"v1\" cannot be handled as a ConfigMap: json: cannot unmarshal number into Go struct field "
         "ConfigMap.data of type string"},
        {"PUT", configMaps + "/cm", R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"cm"},"data":{"on":true}})",
         "ConfigMap in version \"v1\" cannot be handled as a ConfigMap: json: cannot unmarshal bool into Go struct field "
         "ConfigMap.data of type string"},
        {"POST", configMaps, R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"n"},"data":["a"]})",
         "ConfigMap in version \"v1\" cannot be handled as a ConfigMap: json: cannot unmarshal array into Go struct field "
         "ConfigMap.data of type map[string]string"},
        {"POST", configMaps, R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"n","labels":{"tier":1}}})",
         "ConfigMap in version \"v1\" cannot be handled as a ConfigMap: json: cannot unmarshal number into Go struct field "
         "ObjectMeta.metadata.labels of type string"},
        {"POST", "/api/v1/namespaces/default/secrets", R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"s"},"data":{"k":1}})",
         "Secret in version \"v1\" cannot be handled as a Secret: json: cannot unmarshal number into Go struct field "
         "Secret.data of type []uint8"},
        {"POST", "/apis/apps/v1/namespaces/default/deployments",
         R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"d"},"spec":{"replicas":"3"}})",
         "Deployment in version \"v1\" cannot be handled as a Deployment: json: cannot unmarshal string into Go struct "
         "field DeploymentSpec.spec.replicas of type int32"},
        {"POST", "/api/v1/namespaces/default/services",
         R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"s"},"spec":{"ports":[{"port":1.5}]}})",
         "Service in version \"v1\" cannot be handled as a Service: json: cannot unmarshal number 1.5 into Go struct "
         "field ServicePort.spec.ports.port of type int32"},
        {"POST", "/api/v1/namespaces/default/services",
         R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"s"},"spec":{"ports":[{"port":3000000000}]}})",
         "Service in version \"v1\" cannot be handled as a Service: json: cannot unmarshal number 3000000000 into Go "
         "struct field ServicePort.spec.ports.port of type int32"},
        {"POST", "/api/v1/namespaces/default/pods",
         R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"p"},"spec":{"containers":[{"name":"a","image":{"tag":"1"}}]}})",
         "Pod in version \"v1\" cannot be handled as a Pod: json: cannot unmarshal object into Go struct field "
         "Container.spec.containers.image of type string"},
    };
    for (const auto& c : cases) {
        auto reply = call(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, 400) << c.body << reply.body;
        // The whole text is compared, not a part of it, so a change in wording or punctuation
        // fails the case.
        EXPECT_EQ(parse(reply.body).at("message").as_string(), c.message);
    }
    // The key is group and resource, then namespace and name; an empty group is the core group.
    // One of the cases is a PUT to this very object, so the old value shows that the update was
    // not applied.
    EXPECT_EQ(server.object({{"", "configmaps"}, "default", "cm"})->at("data").at("a"), "1") << "nothing is stored";
}

TEST_F(TypeValidationTest, MistypedPatchesAreInvalidWithTheirPatchHandlersText) {
    // Each message here is only the start of the expected text. A strategic patch is quoted as
    // sent, in the way Go prints a map, while merge and JSON patches quote the patched object as
    // JSON, so those two cases stop partway through it. The strategic wording also depends on the
    // value: for a string field a whole number "cannot convert", but 0.5 is an "unrecognized
    // type".
    struct Case {
        std::string contentType, patch, message;
    } cases[] = {
        {"application/strategic-merge-patch+json", R"({"data":{"port":8080}})",
         R"( "" is invalid: patch: Invalid value: "map[data:map[port:8080]]": cannot convert int64 to string)"},
        {"application/strategic-merge-patch+json", R"({"data":{"ratio":0.5},"metadata":{"labels":{"x":"y"}}})",
         R"( "" is invalid: patch: Invalid value: "map[data:map[ratio:0.5] metadata:map[labels:map[x:y]]]": unrecognized type: string)"},
        {"application/strategic-merge-patch+json", R"({"data":"flat"})",
         R"( "" is invalid: patch: Invalid value: "map[data:flat]": cannot restore map from string)"},
        {"application/merge-patch+json", R"({"data":{"a":2}})",
         R"( "" is invalid: patch: Invalid value: "{\"apiVersion\":\"v1\",\"data\":{\"a\":2},\"kind\":\"ConfigMap\",)"},
        {"application/json-patch+json", R"([{"op":"add","path":"/data/b","value":false}])",
         R"( "" is invalid: patch: Invalid value: "{\"apiVersion\":\"v1\",\"data\":{\"a\":\"1\",\"b\":false},)"},
    };
    for (const auto& c : cases) {
        // The content type selects the patch format, and with it the error text; path and method
        // stay the same.
        auto reply = call("PATCH", configMaps + "/cm", c.patch, {{"Content-Type", c.contentType}});
        EXPECT_EQ(reply.status, 422) << c.patch << reply.body;
        auto status = parse(reply.body);
        std::string message(status.at("message").as_string());
        // Cuts the reply to the length of the expected start. A reply that is shorter still fails
        // the comparison without throwing.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
        EXPECT_EQ(status.at("details").at("causes").at(0).at("field"), "patch");
        // These errors do not name the object: the kind is absent from the details, just as the
        // message begins with a blank and an empty name.
        EXPECT_FALSE(status.at("details").as_object().contains("kind"));
    }
    // The counterpart to the refusals: 80.0 is written as a fraction but is a whole number, so an
    // int32 field takes it. The names differ so that the second create does not collide with the
    // first.
    for (const char* integral : {R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"s"},"spec":{"ports":[{"port":80.0}]}})",
                                 R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"t"},"spec":{"ports":[{"port":8080}]}})"})
        EXPECT_EQ(call("POST", "/api/v1/namespaces/default/services", integral).status, 201) << integral;
    // Repeats the merge patch to check the decoder's error that follows the quoted object, a place
    // the comparison of beginnings above does not reach.
    auto merged = parse(call("PATCH", configMaps + "/cm", R"({"data":{"a":2}})", {{"Content-Type", "application/merge-patch+json"}}).body);
    EXPECT_NE(std::string(merged.at("message").as_string()).find("\": json: cannot unmarshal number into Go struct field ConfigMap.data of type string"),
              std::string::npos);
    // Several of the refused patches tried to change data or this very key, so the seeded value
    // must still be there.
    EXPECT_EQ(server.object({{"", "configmaps"}, "default", "cm"})->at("data").at("a"), "1");
}

TEST_F(TypeValidationTest, StrategicPatchesOfTypedFieldsFailAsTheConverterDoes) {
    // These objects bring in field types that a ConfigMap's string data lacks: int32 in the
    // Deployment and the Service, and byte slices in the Secret.
    server.seed(parse(R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"d","namespace":"default"},"spec":{"replicas":1}})"));
    server.seed(parse(R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"s","namespace":"default"},
        "spec":{"ports":[{"name":"http","port":80,"protocol":"TCP","targetPort":8080}]}})"));
    server.seed(parse(R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"k","namespace":"default"},"data":{"a":"MQ=="}})"));
    // Here the message is the end of the text, from the printed patch on; the part common to the
    // cases is added in the loop. For an int32 field a string is an "unrecognized type" but 1.5
    // "cannot convert", and a byte slice "cannot restore" from either a number or a bool.
    struct Case {
        std::string path, patch, message;
    } cases[] = {
        {"/apis/apps/v1/namespaces/default/deployments/d", R"({"spec":{"replicas":"3"}})",
         R"(map[spec:map[replicas:3]]": unrecognized type: int32)"},
        {"/apis/apps/v1/namespaces/default/deployments/d", R"({"spec":{"replicas":1.5}})",
         R"(map[spec:map[replicas:1.5]]": cannot convert float64 to int32)"},
        {"/apis/apps/v1/namespaces/default/deployments/d", R"({"metadata":{"generation":true}})",
         R"(map[metadata:map[generation:true]]": unrecognized type: int64)"},
        {"/api/v1/namespaces/default/services/s", R"({"spec":{"ports":[{"port":"eighty","targetPort":8080}]}})",
         R"(map[spec:map[ports:[map[port:eighty targetPort:8080]]]]": unrecognized type: int32)"},
        {"/api/v1/namespaces/default/secrets/k", R"({"data":{"b":7}})", R"(map[data:map[b:7]]": cannot restore slice from int64)"},
        {"/api/v1/namespaces/default/secrets/k", R"({"data":{"b":false}})", R"(map[data:map[b:false]]": cannot restore slice from bool)"},
    };
    for (const auto& c : cases) {
        auto reply = call("PATCH", c.path, c.patch, {{"Content-Type", "application/strategic-merge-patch+json"}});
        EXPECT_EQ(reply.status, 422) << c.patch << reply.body;
        // Unlike the test before, this compares the complete message, since a strategic patch
        // error quotes just the patch and no server-side object.
        EXPECT_EQ(parse(reply.body).at("message").as_string(), " \"\" is invalid: patch: Invalid value: \"" + c.message) << c.patch;
    }
    EXPECT_EQ(server.object({{"apps", "deployments"}, "default", "d"})->at("spec").at("replicas"), 1);
    // Service ports are merged by their port number, so an entry with the port "eighty" would not
    // match 80 and would have made the list two long.
    EXPECT_EQ(server.object({{"", "services"}, "default", "s"})->at("spec").at("ports").as_array().size(), 1u) << "nothing is stored";
    // A whole number in a double's form is still an integer, and a value in range is taken.
    EXPECT_EQ(call("PATCH", "/apis/apps/v1/namespaces/default/deployments/d", R"({"spec":{"replicas":2.0}})",
                   {{"Content-Type", "application/strategic-merge-patch+json"}}).status, 200);
}

TEST_F(TypeValidationTest, LabelAndAnnotationKeysLabelValuesAndTaintKeysAreQualifiedNames) {
    // Shared by label, annotation and taint keys, whose part after the optional prefix follows the
    // same rule. The double spaces belong to the expected text.
    const std::string nameRule =
        "name part must consist of alphanumeric characters, '-', '_' or '.', and must start and end with an alphanumeric "
        "character (e.g. 'MyName',  or 'my.name',  or '123-abc', regex used for validation is "
        "'([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9]')";
    // Label keys need a lower-case prefix, so Example.com/ok fails. Annotation keys accept
    // capitals there: Example.COM/Note passes, and Example.com/Any Text fails only for the space
    // in its name part. Label values are restricted too but may be empty, while annotation values
    // are free text. The message quotes whichever part is wrong, the key or the value.
    struct Case {
        std::string path, patch;
        int status;
        std::string message;
    } cases[] = {
        {configMaps + "/cm", R"({"metadata":{"labels":{"bad key!":"v"}}})", 422,
         "ConfigMap \"cm\" is invalid: metadata.labels: Invalid value: \"bad key!\": " + nameRule},
        {configMaps + "/cm", R"({"metadata":{"labels":{"Example.com/ok":"v"}}})", 422,
         "ConfigMap \"cm\" is invalid: metadata.labels: Invalid value: \"Example.com/ok\": prefix part a lowercase RFC 1123 "
         "subdomain must consist of lower case alphanumeric characters, '-' or '.', and must start and end with an "
         "alphanumeric character (e.g. 'example.com', regex used for validation is "
         "'[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*')"},
        {configMaps + "/cm", R"({"metadata":{"labels":{"tier":"-front"}}})", 422,
         "ConfigMap \"cm\" is invalid: metadata.labels: Invalid value: \"-front\": a valid label must be an empty string or "
         "consist of alphanumeric characters, '-', '_' or '.', and must start and end with an alphanumeric character "
         "(e.g. 'MyValue',  or 'my_value',  or '12345', regex used for validation is "
         "'(([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9])?')"},
        {"/api/v1/nodes/node-a", R"({"spec":{"taints":[{"key":"dedicated to","value":"x","effect":"NoSchedule"}]}})", 422,
         "Node \"node-a\" is invalid: spec.taints[0].key: Invalid value: \"dedicated to\": " + nameRule},
        {configMaps + "/cm", R"({"metadata":{"annotations":{"bad key!":"v"}}})", 422,
         "ConfigMap \"cm\" is invalid: metadata.annotations: Invalid value: \"bad key!\": " + nameRule},
        {configMaps + "/cm", R"({"metadata":{"labels":{"example.com/Tier_1.a":"","app":"web"}}})", 200, ""},
        {configMaps + "/cm", R"({"metadata":{"annotations":{"Example.com/Any Text":"v"}}})", 422,
         "ConfigMap \"cm\" is invalid: metadata.annotations: Invalid value: \"Example.com/Any Text\": " + nameRule},
        {configMaps + "/cm", R"({"metadata":{"annotations":{"Example.COM/Note":"any text at all!"}}})", 200, ""},
        {"/api/v1/nodes/node-a", R"({"spec":{"taints":[{"key":"example.com/dedicated","effect":"NoSchedule"}]}})", 200, ""},
    };
    for (const auto& c : cases) {
        // A merge patch replaces a list as a whole, so the single taint in the patch is always the
        // one reported as spec.taints[0]. The cases run in order on the same objects, and accepted
        // patches stay in place for the later ones.
        auto reply = call("PATCH", c.path, c.patch, {{"Content-Type", "application/merge-patch+json"}});
        EXPECT_EQ(reply.status, c.status) << c.patch << reply.body;
        // The accepted cases carry an empty message and are judged by their status alone.
        if (c.status == 422) {
            EXPECT_EQ(parse(reply.body).at("message").as_string(), c.message);
        }
    }
}

}  // namespace
}  // namespace kubetest::testing
