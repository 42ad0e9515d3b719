// The JSON form of the user's workspaces: an array of workspace objects. Reading is strict (one bad
// value anywhere fails the whole document, nothing of it is used); writing leaves absent optional
// values out and puts every object's keys in sorted order, pretty-printed.
#pragma once

#include "Dorvane/workspaces/Workspace.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::workspaces {

class WorkspacesFormatError : public std::runtime_error {
public:
    explicit WorkspacesFormatError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

// Throws WorkspacesFormatError naming the first value that does not read.
std::vector<Workspace> decodeWorkspaces(std::string_view text);
std::string encodeWorkspaces(const std::vector<Workspace>& workspaces);

} // namespace dorvane::workspaces
