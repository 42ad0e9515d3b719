#include "tests/support/KubeconfigWriter.h"

#include "tests/support/Json.h"

namespace kubetest {

std::string kubeconfigText(const std::string& url, std::uint16_t closedPort, const Credentials& c) {
    std::string ca = json::base64(c.caPem);
    std::string out;
    out += "apiVersion: v1\n";
    out += "kind: Config\n";
    out += "preferences: {}\n";
    out += "current-context: admin\n";
    out += "clusters:\n";
    out += "- name: kubetest\n  cluster:\n    server: " + url + "\n    certificate-authority-data: " + ca + "\n";
    out += "- name: kubetest-closed\n  cluster:\n    server: https://127.0.0.1:" + std::to_string(closedPort) +
           "\n    certificate-authority-data: " + ca + "\n";
    out += "users:\n";
    out += "- name: " + c.adminUser + "\n  user:\n    client-certificate-data: " + json::base64(c.adminCertPem) +
           "\n    client-key-data: " + json::base64(c.adminKeyPem) + "\n";
    out += "- name: " + c.tokenUser + "\n  user:\n    token: " + c.token + "\n";
    out += "- name: " + c.restrictedUser + "\n  user:\n    token: " + c.restrictedToken + "\n";
    out += "- name: " + c.basicUser + "\n  user:\n    username: " + c.basicUser + "\n    password: " + c.basicPassword + "\n";
    out += "contexts:\n";
    auto context = [&](const std::string& name, const std::string& cluster, const std::string& user, const std::string& ns) {
        out += "- name: " + name + "\n  context:\n    cluster: " + cluster + "\n    user: " + user + "\n";
        if (!ns.empty()) out += "    namespace: " + ns + "\n";
    };
    context("admin", "kubetest", c.adminUser, "");
    context("token", "kubetest", c.tokenUser, "default");
    context("restricted", "kubetest", c.restrictedUser, "default");
    context("basic", "kubetest", c.basicUser, "");
    context("closed", "kubetest-closed", c.adminUser, "");
    return out;
}

}  // namespace kubetest
