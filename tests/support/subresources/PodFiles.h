// Files in a pod's containers, for the scripted shell's `cat`: each a size and a pattern repeated up
// to it, so that a file of any size costs nothing until it is read, and is read in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace kubetest {

struct PodFile {
    std::uint64_t size = 0;
    // 63 printable bytes and a line end.
    std::string pattern = "The quick brown fox jumps over the lazy dog 0123456789 abcdefgh\n";
};

class PodFiles {
public:
    void set(const std::string& ns, const std::string& pod, const std::string& path, PodFile file);
    std::optional<PodFile> find(const std::string& ns, const std::string& pod, const std::string& path) const;

private:
    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, std::string>, PodFile> files_;
};

// One file read from the start, a piece at a time.
class PodFileReader {
public:
    explicit PodFileReader(PodFile file);
    bool done() const { return offset_ >= file_.size; }
    // The next bytes, at most `limit`; valid until the next call.
    std::string_view next(std::size_t limit);

private:
    PodFile file_;
    std::uint64_t offset_ = 0;
    std::string piece_;
};

}  // namespace kubetest
