#include "Dorvane/sections/SectionInput.h"

#include <chrono>
#include <ctime>

namespace dorvane::sections {

std::string SectionInput::localDateText(kube::Timestamp time)
{
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(time));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%b %e, %Y, %H:%M:%S", &local);
    return std::string(text, length);
}

} // namespace dorvane::sections
