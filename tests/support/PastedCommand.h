// Runs a command line shown to the user as pasting it into a shell would: the whole text through
// `sh -c`, from `folder`, with HOME there and KUBECONFIG at `folder`/config, and the real tools on
// PATH. What it prints, both streams, lands in `output`.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace dorvane::test {

inline int runPasted(const std::filesystem::path& folder, const std::string& command, std::string& output)
{
    {
        std::ofstream out(folder / "command.sh");
        out << command << "\n";
    }
    const std::string run = "cd '" + folder.string() + "' && HOME='" + folder.string() + "' KUBECONFIG='" +
                            (folder / "config").string() +
                            "' PATH=/usr/bin:/bin sh -c \"$(cat command.sh)\" > output.txt 2>&1";
    const int status = std::system(run.c_str());
    std::ifstream in(folder / "output.txt");
    output.assign(std::istreambuf_iterator<char>(in), {});
    return status;
}

} // namespace dorvane::test
