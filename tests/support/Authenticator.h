// Who sent a request: a client certificate signed by the server's CA, a bearer token or basic credentials.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kubetest {

struct UserInfo {
    std::string name;
    std::vector<std::string> groups;
    std::string uid;                                        // none for the identities authenticated here
    std::map<std::string, std::vector<std::string>> extra;  // set only by impersonation
    // Judged by its access rules alone, as RBAC judges anyone: no rules, no rights. The server's own
    // test identities are not (one without rules may do anything); impersonated ones are.
    bool rulesOnly = false;
};

class Authenticator {
public:
    void addToken(const std::string& token, UserInfo user);
    void addBasic(const std::string& user, const std::string& password, std::vector<std::string> groups);

    // `authorization` is the header value ("" when absent); `certificateUser` the verified peer
    // certificate's subject, when one was presented.
    std::optional<UserInfo> authenticate(const std::string& authorization,
                                         const std::optional<UserInfo>& certificateUser) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, UserInfo> tokens_;
    std::map<std::string, std::pair<std::string, UserInfo>> basic_;
};

}  // namespace kubetest
