#include "Dorvane/shell/AppcastFeed.h"

#include <algorithm>
#include <cctype>

namespace dorvane::shell {

namespace {

std::string decodeEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        static constexpr std::pair<std::string_view, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool replaced = false;
        for (const auto& [name, c] : entities) {
            if (text.substr(i, name.size()) == name) {
                out += c;
                i += name.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += '&';
    }
    return out;
}

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The text of the first <tag>…</tag> in `block` (CDATA kept as written), or none.
std::optional<std::string> elementText(std::string_view block, std::string_view tag)
{
    const std::string open = "<" + std::string(tag);
    std::size_t at = 0;
    while ((at = block.find(open, at)) != std::string_view::npos) {
        const std::size_t after = at + open.size();
        if (after < block.size() && (block[after] == '>' || std::isspace(static_cast<unsigned char>(block[after]))))
            break;
        at = after;
    }
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto headEnd = block.find('>', at);
    if (headEnd == std::string_view::npos || block[headEnd - 1] == '/')
        return std::nullopt;
    const std::string close = "</" + std::string(tag) + ">";
    const auto end = block.find(close, headEnd);
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view inner = block.substr(headEnd + 1, end - headEnd - 1);
    const auto cdata = inner.find("<![CDATA[");
    if (cdata != std::string_view::npos) {
        const auto cdataEnd = inner.find("]]>", cdata);
        if (cdataEnd != std::string_view::npos)
            return trimmed(std::string(inner.substr(cdata + 9, cdataEnd - cdata - 9)));
    }
    return trimmed(decodeEntities(inner));
}

// The value of `name="…"` (or single quotes) inside the first <tag …> of `block`.
std::optional<std::string> attribute(std::string_view block, std::string_view tag, std::string_view name)
{
    const auto at = block.find("<" + std::string(tag));
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto headEnd = block.find('>', at);
    const std::string_view head = block.substr(at, headEnd == std::string_view::npos ? block.size() - at : headEnd - at);
    std::size_t pos = 0;
    while ((pos = head.find(name, pos)) != std::string_view::npos) {
        const bool boundary = pos > 0 && std::isspace(static_cast<unsigned char>(head[pos - 1]));
        std::size_t eq = pos + name.size();
        pos = eq;
        if (!boundary || eq >= head.size() || head[eq] != '=' || eq + 1 >= head.size())
            continue;
        const char quote = head[eq + 1];
        if (quote != '"' && quote != '\'')
            continue;
        const auto end = head.find(quote, eq + 2);
        if (end == std::string_view::npos)
            return std::nullopt;
        return decodeEntities(head.substr(eq + 2, end - eq - 2));
    }
    return std::nullopt;
}

bool isNumber(std::string_view part)
{
    return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::vector<std::string_view> versionParts(std::string_view version)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= version.size(); ++i) {
        if (i == version.size() || version[i] == '.' || version[i] == '-' || version[i] == '+') {
            parts.push_back(version.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

int compareNumbers(std::string_view a, std::string_view b)
{
    // Long numbers compare by their digits, so no part overflows.
    while (a.size() > 1 && a.front() == '0')
        a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0')
        b.remove_prefix(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int compareVersions(std::string_view a, std::string_view b)
{
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::string_view x = i < left.size() ? left[i] : std::string_view("0");
        const std::string_view y = i < right.size() ? right[i] : std::string_view("0");
        int c = 0;
        if (isNumber(x) && isNumber(y))
            c = compareNumbers(x, y);
        else if (isNumber(x) != isNumber(y))
            c = isNumber(x) ? 1 : -1; // 1.0.1 is newer than 1.0.beta
        else
            c = x.compare(y) < 0 ? -1 : (x.compare(y) > 0 ? 1 : 0);
        if (c != 0)
            return c;
    }
    return 0;
}

AppcastFeed AppcastFeed::parse(std::string_view xml)
{
    if (xml.size() > maximumBytes)
        throw std::runtime_error("The update feed is larger than 1 MiB.");
    if (xml.find("<rss") == std::string_view::npos)
        throw std::runtime_error("The update feed is not an RSS feed.");
    AppcastFeed feed;
    std::size_t at = 0;
    while ((at = xml.find("<item", at)) != std::string_view::npos) {
        const auto end = xml.find("</item>", at);
        if (end == std::string_view::npos)
            break;
        const std::string_view item = xml.substr(at, end - at);
        at = end + 7;
        Release release;
        release.version = elementText(item, "sparkle:version")
                              .value_or(attribute(item, "enclosure", "sparkle:version").value_or(""));
        if (release.version.empty())
            continue;
        release.shownVersion =
            elementText(item, "sparkle:shortVersionString")
                .value_or(attribute(item, "enclosure", "sparkle:shortVersionString").value_or(release.version));
        release.title = elementText(item, "title").value_or("");
        release.link = elementText(item, "link").value_or("");
        feed.releases_.push_back(std::move(release));
    }
    return feed;
}

std::optional<AppcastFeed::Release> AppcastFeed::newest() const
{
    if (releases_.empty())
        return std::nullopt;
    return *std::max_element(releases_.begin(), releases_.end(), [](const Release& a, const Release& b) {
        return compareVersions(a.version, b.version) < 0;
    });
}

} // namespace dorvane::shell
