#include "tests/support/HumanDuration.h"

#include "tests/support/Json.h"

namespace kubetest {

std::string humanDuration(std::chrono::seconds elapsed) {
    long long seconds = elapsed.count();
    if (seconds < -1) return "<invalid>";
    if (seconds < 0) return "0s";
    if (seconds < 60 * 2) return std::to_string(seconds) + "s";
    long long minutes = seconds / 60;
    if (minutes < 10) {
        long long s = seconds % 60;
        return std::to_string(minutes) + "m" + (s == 0 ? "" : std::to_string(s) + "s");
    }
    if (minutes < 60 * 3) return std::to_string(minutes) + "m";
    long long hours = seconds / 3600;
    if (hours < 8) {
        long long m = minutes % 60;
        return std::to_string(hours) + "h" + (m == 0 ? "" : std::to_string(m) + "m");
    }
    if (hours < 48) return std::to_string(hours) + "h";
    if (hours < 24 * 8) {
        long long h = hours % 24;
        return std::to_string(hours / 24) + "d" + (h == 0 ? "" : std::to_string(h) + "h");
    }
    long long days = hours / 24;
    if (days < 365 * 2) return std::to_string(days) + "d";
    long long years = days / 365;
    if (years < 8) {
        long long d = days % 365;
        return std::to_string(years) + "y" + (d == 0 ? "" : std::to_string(d) + "d");
    }
    return std::to_string(years) + "y";
}

std::string ageSince(const std::string& timestamp, std::chrono::system_clock::time_point now) {
    if (timestamp.empty()) return "<unknown>";
    auto time = json::parseTimestamp(timestamp);
    if (!time) return "<unknown>";
    return humanDuration(std::chrono::duration_cast<std::chrono::seconds>(now - *time));
}

}  // namespace kubetest
