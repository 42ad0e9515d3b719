// A session against the test API server with one Deployment and one Secret in "shop", for the views
// of the YAML tab and the labels editor.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/watch/RowItem.h"
#include "tests/Dorvane/components/ui/UiSessionBench.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace dorvane::test {

class YAMLEditingBench : public UiSessionBench {
protected:
    YAMLEditingBench()
    {
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"shop"}})")
                        .as_object());
        // Two integers a round trip through double would change: above 2^53, and 10^15.
        server.seed(boost::json::parse(R"({"apiVersion":"apps/v1","kind":"Deployment",
            "metadata":{"name":"web","namespace":"shop","labels":{"app":"web","tier":"front"},
                        "annotations":{"team":"b","old":"yes"}},
            "spec":{"replicas":2,"selector":{"matchLabels":{"app":"web"}},
                    "template":{"metadata":{"labels":{"app":"web"}},
                                "spec":{"securityContext":{"runAsUser":9007199254740993,"fsGroup":1000000000000000},
                                        "containers":[{"name":"web","image":"web:1"}]}}}})")
                        .as_object());
        // Applied with kubectl: the last-applied annotation carries the values once more, as JSON text.
        server.seed(boost::json::parse(R"({"apiVersion":"v1","kind":"Secret","type":"Opaque",
            "metadata":{"name":"db","namespace":"shop","annotations":{"kubectl.kubernetes.io/last-applied-configuration":
                "{\"apiVersion\":\"v1\",\"data\":{\"password\":\"c2VjcmV0\"},\"kind\":\"Secret\",\"metadata\":{\"name\":\"db\",\"namespace\":\"shop\"}}\n"}},
            "data":{"password":"c2VjcmV0"}})")
                        .as_object());
    }

    static client::ResourceKind deployments()
    {
        return {"apps", "v1", "deployments", "Deployment", "deployment", true,
                {"get", "list", "update", "patch", "delete"}, {"deploy"}, {"all"}};
    }
    static client::ResourceKind secrets()
    {
        return {"", "v1", "secrets", "Secret", "secret", true, {"get", "list", "update", "patch"}, {}, {}};
    }
    static kubetest::ObjectKey deploymentKey() { return {{"apps", "deployments"}, "shop", "web"}; }
    static constexpr const char* deploymentPath = "/apis/apps/v1/namespaces/shop/deployments/web";
    static kubetest::ObjectKey secretKey() { return {{"", "secrets"}, "shop", "db"}; }
    static constexpr const char* secretLastApplied =
        R"({"apiVersion":"v1","data":{"password":"c2VjcmV0"},"kind":"Secret","metadata":{"name":"db","namespace":"shop"}})"
        "\n";

    static watch::RowItem rowOf(const boost::json::object& object)
    {
        watch::RowItem row;
        row.name = std::string(object.at("metadata").at("name").as_string());
        row.namespaceName = std::string(object.at("metadata").at("namespace").as_string());
        row.id = std::string(object.at("metadata").at("uid").as_string());
        return row;
    }

    // What the inspector hands the tab after its load: the body, and the object read from it.
    struct Loaded {
        client::JSONValue object;
        std::string raw;
    };
    Loaded load(const kubetest::ObjectKey& key) const
    {
        const std::string raw = boost::json::serialize(*server.object(key));
        return {client::JSONValue::parse(raw), raw};
    }

    std::string jsonAt(const kubetest::ObjectKey& key, std::initializer_list<std::string_view> path) const
    {
        boost::json::value value = *server.object(key);
        for (std::string_view step : path) {
            if (!value.is_object() || !value.as_object().contains(step))
                return "<missing>";
            value = value.as_object().at(step);
        }
        return boost::json::serialize(value);
    }

    // The real kubectl's view of an object, through the server's kubeconfig.
    std::string kubectl(const std::string& arguments) const
    {
        const std::string command = "KUBECONFIG='" + kubeconfig.string() + "' kubectl --context token " + arguments + " 2>&1";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string out;
        if (!pipe)
            return out;
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get()))
            out.append(buffer, n);
        return out;
    }

    std::vector<kubetest::RecordedRequest> requestsOf(const std::string& method, const std::string& path) const
    {
        std::vector<kubetest::RecordedRequest> out;
        for (auto& request : server.requests()) {
            if (request.method == method && request.path == path)
                out.push_back(request);
        }
        return out;
    }
};

} // namespace dorvane::test
