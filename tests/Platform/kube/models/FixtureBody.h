// A recorded fixture's text: the whole file, or the body that follows the head of an .http message.
#pragma once

#include "tests/checks/FixturesDirectory.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace dorvane::kube::testing {

// The whole file at `relative` below the fixtures folder. A missing or unreadable fixture throws, so
// the test using it fails by name instead of reading an empty body.
inline std::string fixtureText(const std::string& relative)
{
    const auto path = dorvane::testing::fixturesDirectory() / relative;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + path.string());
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
