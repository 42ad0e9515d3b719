// What one scanned source yielded: read (with the number of records), failed, denied or absent.
#pragma once

#include <cstdint>
#include <string>

namespace dorvane::certificates {

struct CertSourceCoverage {
    struct State {
        enum class Case { ok, error, denied, absent };
        Case kind = Case::ok;
        std::int64_t count = 0; // ok
        std::string message;    // error
        bool operator==(const State&) const = default;

        static State ok(std::int64_t count) { return {Case::ok, count, {}}; }
        static State error(std::string message) { return {Case::error, 0, std::move(message)}; }
        static State denied() { return {Case::denied, 0, {}}; }
        static State absent() { return {Case::absent, 0, {}}; }
    };

    std::string id;
    std::string label;
    std::string symbol;
    State state;
};

} // namespace dorvane::certificates
