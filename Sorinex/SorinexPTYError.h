// Why a local shell could not start.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sorinex {

class SorinexPTYError : public std::runtime_error {
public:
    enum class Code { unableToCreatePseudoTerminal, unableToLaunch };

    static SorinexPTYError unableToCreatePseudoTerminal(std::int32_t error)
    {
        return {Code::unableToCreatePseudoTerminal, error,
            "Could not create a pseudo terminal. errno=" + std::to_string(error)};
    }
    static SorinexPTYError unableToLaunch(std::string text) { return {Code::unableToLaunch, 0, std::move(text)}; }

    Code code() const { return code_; }
    std::int32_t errorNumber() const { return errorNumber_; }
    std::string description() const { return what(); }

private:
    SorinexPTYError(Code code, std::int32_t errorNumber, const std::string& text)
        : std::runtime_error(text), code_(code), errorNumber_(errorNumber)
    {
    }

    Code code_;
    std::int32_t errorNumber_;
};

} // namespace sorinex
