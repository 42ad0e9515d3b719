// The REST client's own failures: an unbuildable URL, a refused status, a write's conflict.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dorvane::client {

class DynamicClientError : public std::runtime_error {
public:
    enum class Kind { badURL, httpStatus, conflict };

    static DynamicClientError badURL(std::string path);
    static DynamicClientError httpStatus(std::uint64_t code, std::string body);
    static DynamicClientError conflict(std::string body);

    Kind kind() const { return kind_; }
    const std::string& path() const { return text_; }  // badURL
    std::uint64_t code() const { return code_; }        // httpStatus (409 for conflict)
    const std::string& body() const { return text_; }  // httpStatus, conflict
    std::string description() const { return what(); }

private:
    DynamicClientError(Kind kind, std::uint64_t code, std::string text, const std::string& description);

    Kind kind_;
    std::uint64_t code_;
    std::string text_;
};

} // namespace dorvane::client
