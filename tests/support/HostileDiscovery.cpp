#include "tests/support/HostileDiscovery.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

namespace kubetest {
namespace {

constexpr std::string_view groupPrefix = "/apis/hostile-";
constexpr std::string_view groupSuffix = ".example.com";

std::string groupName(std::size_t index) { return "hostile-" + std::to_string(index) + std::string(groupSuffix); }

ApiResponse jsonAnswer(const boost::json::object& document) {
    ApiResponse response;
    response.body = json::write(document);
    return response;
}

}  // namespace

void HostileDiscovery::configure(Settings settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

HostileDiscovery::Settings HostileDiscovery::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::chrono::milliseconds HostileDiscovery::holdFor() const { return settings().holdFor; }

bool HostileDiscovery::isGroupDocument(const std::string& path) const {
    return settings().groups > 0 && path.starts_with(groupPrefix);
}

std::optional<ApiResponse> HostileDiscovery::answer(const ApiRequest& request) const {
    const Settings current = settings();
    if (current.groups == 0 || request.method != "GET") return std::nullopt;
    if (request.path == "/apis") {
        if (request.header("accept").find("apidiscovery.k8s.io") != std::string::npos) {
            ApiResponse refused;
            refused.status = 406;
            refused.body = R"({"kind":"Status","apiVersion":"v1","status":"Failure","reason":"NotAcceptable","code":406})";
            return refused;
        }
        boost::json::array groups;
        for (std::size_t i = 0; i < current.groups; ++i) {
            const std::string groupVersion = groupName(i) + "/v1";
            boost::json::object version{{"groupVersion", groupVersion}, {"version", "v1"}};
            groups.push_back(boost::json::object{
                {"name", groupName(i)}, {"versions", boost::json::array{version}}, {"preferredVersion", version}});
        }
        return jsonAnswer({{"kind", "APIGroupList"}, {"apiVersion", "v1"}, {"groups", std::move(groups)}});
    }
    if (!request.path.starts_with(groupPrefix)) return std::nullopt;
    const std::string groupVersion = request.path.substr(std::string_view("/apis/").size());
    boost::json::object resource{{"name", "widgets"},  {"singularName", "widget"},
                                 {"namespaced", true}, {"kind", "Widget"},
                                 {"verbs", boost::json::array{"get", "list", "watch"}}};
    boost::json::object list{{"kind", "APIResourceList"},
                             {"apiVersion", "v1"},
                             {"groupVersion", groupVersion},
                             {"resources", boost::json::array{resource}}};
    // The padding is a field clients ignore, so that the document stays valid at any size.
    const std::size_t plain = json::write(list).size() + std::string_view(R"(,"padding":"")").size();
    list["padding"] = std::string(current.bytesPerGroup > plain ? current.bytesPerGroup - plain : 0, 'x');
    return jsonAnswer(list);
}

void HostileDiscovery::enter() {
    const std::size_t now = ++inFlight_;
    std::size_t peak = peak_;
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
}

void HostileDiscovery::leave() { --inFlight_; }

}  // namespace kubetest
