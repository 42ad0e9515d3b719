// The body of a recorded fixture: the whole file, or what follows the head of an .http message.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dorvane::kube::testing {

inline std::string fixtureBody(const std::string& relative)
{
    std::ifstream in(std::filesystem::path(DORVANE_FIXTURES_DIR) / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    if (relative.ends_with(".http")) {
        const auto end = body.find("\r\n\r\n");
        body = end == std::string::npos ? std::string() : body.substr(end + 4);
    }
    return body;
}

} // namespace dorvane::kube::testing
