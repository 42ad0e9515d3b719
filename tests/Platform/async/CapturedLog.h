// The log records written while it exists, as "<level> <message>" lines.
#pragma once

#include "Platform/log/Log.h"

#include <string>
#include <vector>

namespace dorvane::testing {

class CapturedLog {
public:
    CapturedLog()
    {
        log::setSink([this](const log::Record& record) {
            lines.push_back(std::string(log::levelName(record.level)) + " " + std::string(record.message));
        });
    }
    ~CapturedLog() { log::setSink({}); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<std::string> lines;
};

} // namespace dorvane::testing
