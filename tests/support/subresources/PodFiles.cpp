/*
 * Keeps file descriptions under namespace, pod and path behind a mutex, and produces a file's
 * bytes piece by piece from its repeated pattern.
 */
#include "tests/support/subresources/PodFiles.h"

#include <algorithm>

namespace kubetest {

void PodFiles::set(const std::string& ns, const std::string& pod, const std::string& path, PodFile file) {
    std::lock_guard lock(mutex_);
    files_[{ns, pod, path}] = std::move(file);
}

std::optional<PodFile> PodFiles::find(const std::string& ns, const std::string& pod, const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find({ns, pod, path});
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

PodFileReader::PodFileReader(PodFile file) : file_(std::move(file)) {
    // An empty pattern would make next() take a remainder by zero, so the default one replaces it.
    if (file_.pattern.empty()) file_.pattern = PodFile{}.pattern;
}

std::string_view PodFileReader::next(std::size_t limit) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(limit, file_.size - std::min(offset_, file_.size)));
    piece_.clear();
    const auto& pattern = file_.pattern;
    // Resumes inside the pattern: at offset 70 with 64 bytes of pattern, copying starts at byte 6.
    std::size_t at = static_cast<std::size_t>(offset_ % pattern.size());
    while (piece_.size() < count) {
        const auto take = std::min(pattern.size() - at, count - piece_.size());
        piece_.append(pattern, at, take);
        at = 0;
    }
    offset_ += count;
    return piece_;
}

}  // namespace kubetest
