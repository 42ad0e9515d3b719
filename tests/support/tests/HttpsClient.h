// A small blocking HTTPS client for the server's own tests: whole answers, or raw bytes for
// checking chunked watch framing and faults byte by byte.
#pragma once

#include "tests/support/TestApiServer.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kubetest::testing {

enum class Auth { none, adminCertificate, token, restrictedToken, basic, wrongToken };

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;   // lower-case names; repeats joined by "\n"
    std::string body;
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

class HttpsClient {
public:
    HttpsClient(const TestApiServer& server, Auth auth = Auth::token);
    ~HttpsClient();

    // One request on a fresh connection; throws std::runtime_error when no answer arrives in time.
    Reply request(const std::string& method, const std::string& target, const std::string& body = {},
                  const std::map<std::string, std::string>& headers = {});
    Reply get(const std::string& target, const std::string& accept = "application/json") {
        return request("GET", target, {}, {{"Accept", accept}});
    }

    // Streaming: sends the request, then `read` returns what has arrived by `deadline` or once
    // `enough` holds for the bytes so far; `peerClosed` tells whether the server closed.
    void send(const std::string& method, const std::string& target, const std::map<std::string, std::string>& headers = {});
    std::string readUntil(const std::function<bool(const std::string&)>& enough,
                          std::chrono::milliseconds deadline = std::chrono::seconds(20));
    bool peerClosed() const;

    // The decoded chunks of a chunked body after the head of `raw`; `complete` is set when the
    // terminating chunk was seen.
    static std::vector<std::string> chunks(const std::string& raw, bool* complete = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string authorization_;
};

}  // namespace kubetest::testing
