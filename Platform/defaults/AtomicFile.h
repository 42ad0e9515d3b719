// Small POSIX file helpers for stores that must never leave a half-written file behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

struct ReadResult {
    bool missing = false;              // the file does not exist (ENOENT, ENOTDIR)
    std::optional<std::string> error;  // why it could not be read otherwise
    std::string contents;
};

ReadResult readWholeFile(const std::filesystem::path& file);

// Writes `contents` to a temporary file beside `file` (mode 0600 from its creation), flushes it to
// disk and renames it over `file`, so that readers see the old or the new text, never a part.
// Creates missing parent folders with mode 0700. Throws std::runtime_error naming what failed;
// the temporary file is removed then and `file` is untouched.
void writeFileAtomically(const std::filesystem::path& file, std::string_view contents);

// Renames `file` to "<file><infix><yyyyMMdd-HHmmss>" in local time (with "-2", "-3", ... when that
// name is taken; an existing file is never replaced) and returns the new path. Throws
// std::runtime_error when it cannot.
std::filesystem::path moveAsideWithTimestamp(const std::filesystem::path& file, std::string_view infix);

} // namespace dorvane
