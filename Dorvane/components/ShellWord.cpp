#include "Dorvane/components/ShellWord.h"

namespace dorvane::components {

namespace {

bool isPlain(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '.': case '_': case ':': case '/': case '=': case '@': case '+': case '-':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string shellWord(std::string_view word)
{
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && isPlain(c);
    if (plain)
        return std::string(word);
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

} // namespace dorvane::components
