// What a local shell runs.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sorinex {

struct SorinexProcessSpec {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    // Laid over the child's base environment; these win over everything.
    std::map<std::string, std::string> environment;
    std::filesystem::path workingDirectory;

    // $SHELL (else /bin/zsh) as a login shell ("-l") in $HOME (else the account's home).
    static SorinexProcessSpec defaultShell();

    friend bool operator==(const SorinexProcessSpec&, const SorinexProcessSpec&) = default;
};

// The account's home folder as the system reports it, whatever $HOME says.
std::string accountHomeDirectory();

} // namespace sorinex
