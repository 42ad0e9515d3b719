#include "tests/support/subresources/QueryValues.h"

#include <cctype>

namespace kubetest {
namespace {

std::string decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += c == '+' ? ' ' : c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> queryValues(std::string_view rawQuery, std::string_view name) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < rawQuery.size()) {
        auto amp = rawQuery.find('&', start);
        auto item = rawQuery.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        start = amp == std::string_view::npos ? rawQuery.size() : amp + 1;
        auto eq = item.find('=');
        if (decode(item.substr(0, eq)) != name) continue;
        out.push_back(eq == std::string_view::npos ? std::string() : decode(item.substr(eq + 1)));
    }
    return out;
}

}  // namespace kubetest
