#include "Dorvane/components/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace dorvane::components {
namespace {

icu::UnicodeString fromUtf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// One character break iterator per thread: creating one loads ICU's rules, which costs far more than
// splitting a table cell.
icu::BreakIterator* characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

} // namespace

bool isPlainAscii(std::string_view text)
{
    // "\r\n" is one grapheme cluster, so a text holding '\r' takes the ICU path.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

std::string lowercased(std::string_view text)
{
    if (isPlainAscii(text)) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return out;
    }
    icu::UnicodeString unicode = fromUtf8(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string uppercased(std::string_view text)
{
    if (isPlainAscii(text)) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        return out;
    }
    icu::UnicodeString unicode = fromUtf8(text);
    unicode.toUpper(icu::Locale::getRoot());
    return toUtf8(unicode);
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return fromUtf8(a).caseCompare(fromUtf8(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    if (isPlainAscii(text) && isPlainAscii(part))
        return lowercased(text).find(lowercased(part)) != std::string::npos;
    icu::UnicodeString haystack = fromUtf8(text);
    icu::UnicodeString needle = fromUtf8(part);
    haystack.foldCase(U_FOLD_CASE_DEFAULT);
    needle.foldCase(U_FOLD_CASE_DEFAULT);
    return haystack.indexOf(needle) >= 0;
}

std::vector<std::string> graphemeClusters(std::string_view text)
{
    std::vector<std::string> clusters;
    if (isPlainAscii(text)) {
        clusters.reserve(text.size());
        for (char c : text)
            clusters.emplace_back(1, c);
        return clusters;
    }
    const icu::UnicodeString unicode = fromUtf8(text);
    icu::BreakIterator* iterator = characterIterator();
    if (iterator == nullptr) {
        // Without ICU's rules fall back to code points, which is exact for most texts.
        for (std::int32_t i = 0; i < unicode.length();) {
            const std::int32_t next = unicode.moveIndex32(i, 1);
            clusters.push_back(toUtf8(unicode.tempSubStringBetween(i, next)));
            i = next;
        }
        return clusters;
    }
    iterator->setText(unicode);
    std::int32_t start = iterator->first();
    for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        clusters.push_back(toUtf8(unicode.tempSubStringBetween(start, end)));
    return clusters;
}

std::size_t graphemeCount(std::string_view text)
{
    if (isPlainAscii(text))
        return text.size();
    return graphemeClusters(text).size();
}

} // namespace dorvane::components
