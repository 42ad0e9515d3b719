// The identity of a workspace or pane: a random UUID, written as 36 upper-case characters.
#pragma once

#include <boost/uuid/uuid.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::workspaces {

using WorkspaceID = boost::uuids::uuid;

WorkspaceID freshWorkspaceID();
// Hexadecimal in groups of 8-4-4-4-12 joined by hyphens, either case; nothing else (no braces).
std::optional<WorkspaceID> parseWorkspaceID(std::string_view text);
std::string workspaceIDText(const WorkspaceID& id);

} // namespace dorvane::workspaces
