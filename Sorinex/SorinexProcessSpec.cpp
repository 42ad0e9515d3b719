#include "Sorinex/SorinexProcessSpec.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace sorinex {

std::string accountHomeDirectory()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

SorinexProcessSpec SorinexProcessSpec::defaultShell()
{
    auto variable = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value && *value ? value : "";
    };
    SorinexProcessSpec spec;
    auto shell = variable("SHELL");
    spec.executable = shell.empty() ? "/bin/zsh" : shell;
    spec.arguments = {"-l"};
    auto home = variable("HOME");
    spec.workingDirectory = home.empty() ? accountHomeDirectory() : home;
    return spec;
}

} // namespace sorinex
