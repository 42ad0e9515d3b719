#include "Dorvane/components/LocalizedTextOrder.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace dorvane::components {
namespace {

// One collator per thread: a collator is not promised to be safe to share between threads.
icu::Collator* threadCollator()
{
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        // Under the C or POSIX locale ICU collates like strcmp ("Pod-9" before "alpha"); a file
        // browser's order is wanted whatever the locale, so those fall back to the root collation.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()) == "en_US_POSIX" || std::string_view(locale.getLanguage()).empty())
            locale = icu::Locale::getRoot();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        // Secondary strength ignores case but not accents; numeric collation orders digit runs by value.
        made->setStrength(icu::Collator::SECONDARY);
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    return collator.get();
}

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

int localizedStandardCompare(std::string_view left, std::string_view right)
{
    icu::Collator* collator = threadCollator();
    if (!collator)
        return left.compare(right);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collator->compareUTF8(icu::StringPiece(left.data(), static_cast<int32_t>(left.size())),
                                                    icu::StringPiece(right.data(), static_cast<int32_t>(right.size())),
                                                    status);
    if (U_FAILURE(status))
        return left.compare(right);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

std::string localizedSortKey(std::string_view text)
{
    icu::Collator* collator = threadCollator();
    if (!collator)
        return std::string(text);
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // One buffer per thread: a sort asks for a key per row.
    thread_local std::vector<uint8_t> buffer;
    buffer.resize(std::max(buffer.size(), text.size() * 2 + 16));
    int32_t length = collator->getSortKey(unicode, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (length > static_cast<int32_t>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(length));
        length = collator->getSortKey(unicode, buffer.data(), length);
    }
    // The key ends with a zero byte that plain comparison does not need.
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) - 1 : 0;
    return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

std::string canonicalText(std::string_view text)
{
    if (isASCII(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    icu::UnicodeString normalized =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                       status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

} // namespace dorvane::components
