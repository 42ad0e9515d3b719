#include "tests/support/Json.h"

#include <boost/json/serializer.hpp>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

namespace kubetest::json {

const boost::json::object* asObject(const boost::json::value& value) { return value.is_object() ? &value.as_object() : nullptr; }

std::string lowerCase(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const boost::json::value* find(const boost::json::object& object, std::string_view path) {
    const boost::json::object* current = &object;
    const boost::json::value* value = nullptr;
    while (true) {
        auto dot = path.find('.');
        auto step = path.substr(0, dot);
        value = current->if_contains(step);
        if (!value) return nullptr;
        if (dot == std::string_view::npos) return value;
        if (!value->is_object()) return nullptr;
        current = &value->as_object();
        path.remove_prefix(dot + 1);
    }
}

const boost::json::object* findObject(const boost::json::object& object, std::string_view path) {
    const auto* value = find(object, path);
    return value && value->is_object() ? &value->as_object() : nullptr;
}

const boost::json::array* findArray(const boost::json::object& object, std::string_view path) {
    const auto* value = find(object, path);
    return value && value->is_array() ? &value->as_array() : nullptr;
}

std::string text(const boost::json::object& object, std::string_view path, std::string_view fallback) {
    const auto* value = find(object, path);
    if (value && value->is_string()) return std::string(value->as_string());
    return std::string(fallback);
}

std::optional<std::int64_t> integer(const boost::json::object& object, std::string_view path) {
    const auto* value = find(object, path);
    if (!value) return std::nullopt;
    if (value->is_int64()) return value->as_int64();
    if (value->is_uint64()) return static_cast<std::int64_t>(value->as_uint64());
    if (value->is_double()) return static_cast<std::int64_t>(value->as_double());
    return std::nullopt;
}

bool boolean(const boost::json::object& object, std::string_view path) {
    const auto* value = find(object, path);
    return value && value->is_bool() && value->as_bool();
}

boost::json::object& ensureObject(boost::json::object& object, std::string_view path) {
    boost::json::object* current = &object;
    while (!path.empty()) {
        auto dot = path.find('.');
        auto step = path.substr(0, dot);
        auto& slot = (*current)[step];
        if (!slot.is_object()) slot = boost::json::object();
        current = &slot.as_object();
        if (dot == std::string_view::npos) break;
        path.remove_prefix(dot + 1);
    }
    return *current;
}

namespace {

// The bytes Go escapes begin with one of these; they occur only inside strings, so escaping them in the
// text is escaping them in strings.
bool needsEscaping(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '<' || c == '>' || c == '&' || c == '\xE2'; });
}

void appendEscaped(std::string& out, std::string_view plain) {
    for (std::size_t i = 0; i < plain.size(); ++i) {
        char c = plain[i];
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else if (c == '\xE2' && i + 2 < plain.size() && plain[i + 1] == '\x80' && (plain[i + 2] == '\xA8' || plain[i + 2] == '\xA9')) {
            out += plain[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else out += c;
    }
}

// Serialised piece by piece onto `out`; only text that holds a byte to escape is copied once more.
template <typename Json>
void appendSerialized(std::string& out, const Json& json) {
    std::size_t start = out.size();
    boost::json::serializer serializer;
    serializer.reset(json);
    char buffer[4096];
    while (!serializer.done()) out.append(serializer.read(buffer, sizeof buffer));
    if (!needsEscaping(std::string_view(out).substr(start))) return;
    std::string plain = out.substr(start);
    out.resize(start);
    appendEscaped(out, plain);
}

}  // namespace

void append(std::string& out, const boost::json::value& value) { appendSerialized(out, &value); }
void append(std::string& out, const boost::json::object& object) { appendSerialized(out, &object); }
void append(std::string& out, const boost::json::array& array) { appendSerialized(out, &array); }
void appendString(std::string& out, std::string_view text) { appendSerialized(out, boost::json::string_view(text)); }

std::string write(const boost::json::value& value) {
    std::string out;
    append(out, value);
    return out;
}

std::string write(const boost::json::object& object) {
    std::string out;
    append(out, object);
    return out;
}

std::string write(const boost::json::array& array) {
    std::string out;
    append(out, array);
    return out;
}

std::string timestamp(std::chrono::system_clock::time_point time) {
    std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::optional<std::chrono::system_clock::time_point> parseTimestamp(std::string_view text) {
    std::tm tm{};
    int year, month, day, hour, minute, second;
    std::string copy(text);
    char rest[64] = {0};
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%63s", &year, &month, &day, &hour, &minute, &second, rest) < 7)
        return std::nullopt;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::string zone = rest;
    if (!zone.empty() && zone[0] == '.') {
        auto end = zone.find_first_not_of("0123456789", 1);
        zone = end == std::string::npos ? std::string() : zone.substr(end);
    }
    long offset = 0;
    if (zone == "Z" || zone == "z") offset = 0;
    else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        offset = (std::stol(zone.substr(1, 2)) * 60 + std::stol(zone.substr(4, 2))) * 60;
        if (zone[0] == '-') offset = -offset;
    } else return std::nullopt;
    std::time_t t = timegm(&tm);
    return std::chrono::system_clock::from_time_t(t - offset);
}

std::string now() { return timestamp(std::chrono::system_clock::now()); }

std::string randomUid() {
    static std::mutex mutex;
    static std::mt19937_64 generator(std::random_device{}());
    std::uint64_t a, b;
    {
        std::lock_guard lock(mutex);
        a = generator();
        b = generator();
    }
    a = (a & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
    b = (b & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return buffer;
}

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> unbase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() > 1 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

}  // namespace kubetest::json
