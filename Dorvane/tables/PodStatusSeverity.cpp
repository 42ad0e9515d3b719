#include "Dorvane/tables/PodStatusSeverity.h"

#include <charconv>
#include <vector>

namespace dorvane::tables {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "2/2" is ready: exactly two decimal numbers around "/", and equal.
bool fullyReady(std::string_view ready)
{
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= ready.size()) {
        std::size_t end = ready.find('/', start);
        std::string_view piece = ready.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) {
            long long value = 0;
            auto [last, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (error == std::errc() && last == piece.data() + piece.size())
                numbers.push_back(value);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return numbers.size() == 2 && numbers[0] == numbers[1];
}

} // namespace

components::StatusSeverity podStatusSeverity(std::string_view status, std::string_view ready, bool deleting)
{
    using components::StatusSeverity;
    if (deleting || status == "Terminating")
        return StatusSeverity::terminating;
    if (status == "Running")
        return fullyReady(ready) ? StatusSeverity::ok : StatusSeverity::warning;
    if (status == "Completed" || status == "Succeeded")
        return StatusSeverity::inactive;
    if (status == "Evicted" || status == "Failed")
        return StatusSeverity::error;
    if (status == "Pending" || status == "ContainerCreating" || status == "PodInitializing")
        return StatusSeverity::progressing;
    if (status == "Unknown" || status.empty())
        return StatusSeverity::unknown;
    if (contains(status, "BackOff") || contains(status, "Error") || contains(status, "Err") || contains(status, "Invalid"))
        return StatusSeverity::error;
    if (status.starts_with("Init:") && contains(status, "/"))
        return StatusSeverity::progressing;
    return StatusSeverity::warning;
}

} // namespace dorvane::tables
