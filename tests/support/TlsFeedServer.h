// A small HTTPS server on 127.0.0.1 that serves one document at one path, with a certificate
// authority made at start: the stand-in for a remote update feed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kubetest {

class TlsFeedServer {
public:
    TlsFeedServer();
    ~TlsFeedServer();
    TlsFeedServer(const TlsFeedServer&) = delete;
    TlsFeedServer& operator=(const TlsFeedServer&) = delete;

    /// What GET `path` answers; every other path answers 404.
    void serve(std::string path, std::string body, unsigned status = 200);

    /// "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;
    /// The certificate authority that signed the server's certificate, in PEM.
    const std::string& caPem() const;
    /// Requests answered so far.
    std::size_t requests() const { return requests_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<std::size_t> requests_{0};
};

} // namespace kubetest
