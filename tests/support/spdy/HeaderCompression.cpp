#include "tests/support/spdy/HeaderCompression.h"

#include "tests/support/spdy/ProtocolError.h"

#include <zlib.h>

#include <array>
#include <cctype>

namespace kubetest::spdy {
namespace {

// More than any real header block; a block that inflates past it is refused rather than buffered.
constexpr std::size_t maxBlockBytes = 256 * 1024;

void appendLength(std::string& out, std::size_t length) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xff);
}

std::uint32_t readLength(std::string_view bytes, std::size_t& at) {
    if (bytes.size() - at < 4) throw ProtocolError("a header block ends inside a length");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at++]);
    return value;
}

std::string buildDictionary() {
    // The draft's dictionary: these words, each after its length as four bytes, then plain text.
    static const char* const words[] = {
        "options", "head", "post", "put", "delete", "trace", "accept", "accept-charset", "accept-encoding",
        "accept-language", "accept-ranges", "age", "allow", "authorization", "cache-control", "connection",
        "content-base", "content-encoding", "content-language", "content-length", "content-location",
        "content-md5", "content-range", "content-type", "date", "etag", "expect", "expires", "from", "host",
        "if-match", "if-modified-since", "if-none-match", "if-range", "if-unmodified-since", "last-modified",
        "location", "max-forwards", "pragma", "proxy-authenticate", "proxy-authorization", "range", "referer",
        "retry-after", "server", "te", "trailer", "transfer-encoding", "upgrade", "user-agent", "vary", "via",
        "warning", "www-authenticate", "method", "get", "status", "200 OK", "version", "HTTP/1.1", "url",
        "public", "set-cookie", "keep-alive", "origin"};
    std::string out;
    for (const char* word : words) {
        std::string_view text(word);
        appendLength(out, text.size());
        out += text;
    }
    out += "100101201202205206300302303304305306307402405406407408409410411412413414415416417502504505"
           "203 Non-Authoritative Information204 No Content301 Moved Permanently400 Bad Request"
           "401 Unauthorized403 Forbidden404 Not Found500 Internal Server Error501 Not Implemented"
           "503 Service Unavailable"
           "Jan Feb Mar Apr May Jun Jul Aug Sept Oct Nov Dec 00:00:00 Mon, Tue, Wed, Thu, Fri, Sat, Sun, GMT"
           "chunked,text/html,image/png,image/jpg,image/gif,application/xml,application/xhtml+xml,text/plain,"
           "text/javascript,publicprivatemax-age=gzip,deflate,sdchcharset=utf-8charset=iso-8859-1,utf-,*,enq=0.";
    return out;
}

const Bytef* bytes(std::string_view text) { return reinterpret_cast<const Bytef*>(text.data()); }

}  // namespace

struct HeaderCompression::Streams {
    z_stream deflater{};
    z_stream inflater{};
};

std::string_view HeaderCompression::dictionary() {
    static const std::string dictionary = buildDictionary();
    return dictionary;
}

HeaderCompression::HeaderCompression() : streams_(std::make_unique<Streams>()) {
    auto dictionaryBytes = dictionary();
    if (deflateInit(&streams_->deflater, Z_DEFAULT_COMPRESSION) != Z_OK ||
        deflateSetDictionary(&streams_->deflater, bytes(dictionaryBytes), static_cast<uInt>(dictionaryBytes.size())) != Z_OK)
        throw std::runtime_error("spdy: zlib could not start a compressor");
    if (inflateInit(&streams_->inflater) != Z_OK) {
        deflateEnd(&streams_->deflater);
        throw std::runtime_error("spdy: zlib could not start a decompressor");
    }
}

HeaderCompression::~HeaderCompression() {
    deflateEnd(&streams_->deflater);
    inflateEnd(&streams_->inflater);
}

std::string HeaderCompression::compress(const Headers& headers) {
    std::string plain;
    appendLength(plain, headers.size());
    for (const auto& [name, value] : headers) {
        appendLength(plain, name.size());
        plain += name;
        appendLength(plain, value.size());
        plain += value;
    }
    z_stream& z = streams_->deflater;
    z.next_in = const_cast<Bytef*>(bytes(plain));
    z.avail_in = static_cast<uInt>(plain.size());
    std::string out;
    std::array<char, 4096> chunk;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        if (deflate(&z, Z_SYNC_FLUSH) == Z_STREAM_ERROR) throw std::runtime_error("spdy: zlib failed to compress headers");
        out.append(chunk.data(), chunk.size() - z.avail_out);
    } while (z.avail_out == 0);
    return out;
}

Headers HeaderCompression::decompress(std::string_view block) {
    z_stream& z = streams_->inflater;
    z.next_in = const_cast<Bytef*>(bytes(block));
    z.avail_in = static_cast<uInt>(block.size());
    std::string plain;
    std::array<char, 4096> chunk;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        int result = inflate(&z, Z_SYNC_FLUSH);
        if (result == Z_NEED_DICT) {
            auto dictionaryBytes = dictionary();
            if (inflateSetDictionary(&z, bytes(dictionaryBytes), static_cast<uInt>(dictionaryBytes.size())) != Z_OK)
                throw ProtocolError("a header block was compressed with another dictionary");
            continue;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) throw ProtocolError("a header block does not inflate");
        plain.append(chunk.data(), chunk.size() - z.avail_out);
        if (plain.size() > maxBlockBytes) throw ProtocolError("a header block inflates past 256 KiB");
        // Done when the input is spent and zlib holds nothing back (it left room in the chunk).
        if ((z.avail_in == 0 && z.avail_out != 0) || result == Z_BUF_ERROR) break;
    }

    Headers headers;
    std::size_t at = 0;
    std::uint32_t count = readLength(plain, at);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t nameLength = readLength(plain, at);
        if (nameLength == 0 || plain.size() - at < nameLength) throw ProtocolError("a header name is empty or cut short");
        std::string name = plain.substr(at, nameLength);
        at += nameLength;
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::uint32_t valueLength = readLength(plain, at);
        if (plain.size() - at < valueLength) throw ProtocolError("a header value is cut short");
        if (!headers.emplace(std::move(name), plain.substr(at, valueLength)).second)
            throw ProtocolError("a header block names a header twice");
        at += valueLength;
    }
    if (at != plain.size()) throw ProtocolError("a header block has bytes after its last header");
    return headers;
}

}  // namespace kubetest::spdy
