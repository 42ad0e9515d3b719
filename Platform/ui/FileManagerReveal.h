// Shows a file selected in the desktop's file manager, through the freedesktop FileManager1
// service; where no file manager answers, the folder that holds the file opens instead.
// Asynchronous: the main thread never waits on the session bus.
#pragma once

#include <filesystem>

namespace dorvane::ui {

void revealInFileManager(const std::filesystem::path& file);

} // namespace dorvane::ui
