// A recorded fixture's text: the whole file, or the body that follows the head of an .http message.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dorvane::kube::testing {

// The whole file at `relative` below the fixtures folder; empty when there is none.
inline std::string fixtureText(const std::string& relative)
{
    std::ifstream in(std::filesystem::path(DORVANE_FIXTURES_DIR) / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string fixtureBody(const std::string& relative)
{
    std::string body = fixtureText(relative);
    if (relative.ends_with(".http")) {
        const auto end = body.find("\r\n\r\n");
        body = end == std::string::npos ? std::string() : body.substr(end + 4);
    }
    return body;
}

} // namespace dorvane::kube::testing
