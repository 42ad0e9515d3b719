#include "tests/support/Authenticator.h"

#include "tests/support/Json.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace kubetest {
namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Compares secrets in time independent of where they first differ.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Every authenticated identity is in system:authenticated, once.
std::vector<std::string> withAuthenticated(std::vector<std::string> groups) {
    static const std::string authenticated = "system:authenticated";
    if (std::find(groups.begin(), groups.end(), authenticated) == groups.end()) groups.push_back(authenticated);
    return groups;
}

}  // namespace

void Authenticator::addToken(const std::string& token, UserInfo user) {
    std::lock_guard lock(mutex_);
    user.groups = withAuthenticated(std::move(user.groups));
    tokens_[token] = std::move(user);
}

void Authenticator::addBasic(const std::string& user, const std::string& password, std::vector<std::string> groups) {
    std::lock_guard lock(mutex_);
    basic_[user] = {password, UserInfo{user, withAuthenticated(std::move(groups)), {}, {}}};
}

std::optional<UserInfo> Authenticator::authenticate(const std::string& authorization,
                                                    const std::optional<UserInfo>& certificateUser) const {
    std::lock_guard lock(mutex_);
    // As the real server does, a presented credential header is judged first; a wrong one is not
    // rescued by a certificate.
    if (startsWithNoCase(authorization, "bearer ")) {
        std::string token = authorization.substr(7);
        for (const auto& [known, user] : tokens_)
            if (sameSecret(known, token)) return user;
        return std::nullopt;
    }
    if (startsWithNoCase(authorization, "basic ")) {
        auto decoded = json::unbase64(authorization.substr(6));
        if (!decoded) return std::nullopt;
        auto colon = decoded->find(':');
        if (colon == std::string::npos) return std::nullopt;
        auto found = basic_.find(decoded->substr(0, colon));
        if (found == basic_.end() || !sameSecret(found->second.first, decoded->substr(colon + 1))) return std::nullopt;
        return found->second.second;
    }
    if (!authorization.empty()) return std::nullopt;
    if (certificateUser) return UserInfo{certificateUser->name, withAuthenticated(certificateUser->groups), {}, {}};
    return std::nullopt;
}

}  // namespace kubetest
