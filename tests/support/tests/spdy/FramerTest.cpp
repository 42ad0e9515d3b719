/*
 * Checks the SPDY framer by having one Framer encode frames and another decode them, and by
 * feeding it hand-built bytes. Bytes go in through feed(), and next() hands out finished frames,
 * yields nothing when none is complete, and throws ProtocolError on a broken one. Each Framer
 * carries header compression state from block to block, so the tests keep the same client and
 * server pair for a whole conversation and take a new reader where history must not matter.
 */
#include "tests/support/spdy/Framer.h"

#include "tests/support/spdy/ProtocolError.h"

#include <gtest/gtest.h>

#include <vector>

namespace kubetest::spdy {
namespace {

// Expects the bytes to hold exactly one frame; the second next() catches leftovers. The EXPECT
// checks don't stop the test, so a missing frame comes back as a default Frame and is never
// dereferenced.
Frame only(Framer& reader, const std::string& bytes) {
    reader.feed(bytes);
    auto frame = reader.next();
    EXPECT_TRUE(frame);
    EXPECT_FALSE(reader.next());
    return frame ? *frame : Frame{};
}

TEST(SpdyFramer, TheDictionaryIsTheDraftsOne) {
    auto dictionary = HeaderCompression::dictionary();
    EXPECT_EQ(dictionary.size(), 1423u);
    // The explicit length 11 (a 4-byte length, then the 7 letters of "options") is needed because
    // the text starts with NUL bytes, where a plain C string would end.
    EXPECT_EQ(dictionary.substr(0, 11), std::string_view("\0\0\0\7options", 11));
    EXPECT_EQ(dictionary.substr(dictionary.size() - 7), ",enq=0.");
}

TEST(SpdyFramer, ControlFramesRoundTrip) {
    Framer client, server;
    Headers headers{{"streamtype", "data"}, {"port", "8080"}, {"requestid", "0"}};
    auto syn = only(server, client.synStream(1, headers, flagFin));
    EXPECT_EQ(syn.kind, FrameKind::synStream);
    EXPECT_EQ(syn.streamId, 1u);
    EXPECT_TRUE(syn.fin());
    EXPECT_EQ(syn.headers, headers);

    auto reply = only(client, server.synReply(1, {}, false));
    EXPECT_EQ(reply.kind, FrameKind::synReply);
    EXPECT_TRUE(reply.headers.empty());

    auto rst = only(client, server.rstStream(5, StreamStatus::cancel));
    EXPECT_EQ(rst.kind, FrameKind::rstStream);
    EXPECT_EQ(rst.streamId, 5u);
    EXPECT_EQ(rst.status, static_cast<std::uint32_t>(StreamStatus::cancel));

    auto ping = only(server, client.ping(7));
    EXPECT_EQ(ping.kind, FrameKind::ping);
    EXPECT_EQ(ping.value, 7u);

    auto away = only(client, server.goAway(9, SessionStatus::protocolError));
    EXPECT_EQ(away.kind, FrameKind::goAway);
    EXPECT_EQ(away.streamId, 9u);
    EXPECT_EQ(away.status, 1u);

    auto window = only(server, client.windowUpdate(3, 0x7fffffff));
    EXPECT_EQ(window.kind, FrameKind::windowUpdate);
    EXPECT_EQ(window.value, 0x7fffffffu);

    auto settings = only(server, client.settings({{settingInitialWindowSize, 1 << 20}, {4, 100}}));
    EXPECT_EQ(settings.kind, FrameKind::settings);
    // Compared as a map, so the order in which the entries were written doesn't matter.
    EXPECT_EQ(settings.settings, (std::map<std::uint32_t, std::uint32_t>{{4, 100}, {settingInitialWindowSize, 1 << 20}}));
}

TEST(SpdyFramer, HeaderBlocksShareOneCompressionStreamPerDirection) {
    Framer client, server;
    // Later blocks refer back to earlier ones, so they decode only in order and only on the same framer.
    for (int i = 0; i < 20; ++i) {
        // The length 3 keeps the NUL inside the value, which SPDY uses to separate several values
        // of one header.
        Headers headers{{"streamtype", i % 2 ? "data" : "error"}, {"port", "80"}, {"requestid", std::to_string(i)},
                        {"multi", std::string("a\0b", 3)}};
        auto frame = only(server, client.synStream(static_cast<std::uint32_t>(2 * i + 1), headers, 0));
        EXPECT_EQ(frame.headers, headers) << i;
    }
    Framer stranger;
    stranger.feed(client.synStream(99, {{"port", "80"}}, 0));
    EXPECT_THROW(stranger.next(), ProtocolError) << "a block deflated against history the reader has not seen";
}

TEST(SpdyFramer, FramesArriveInAnyPieces) {
    Framer client, server;
    // 70000 is above 65535, so this frame's length needs the third byte of the 24-bit length
    // field.
    std::string bytes = client.synStream(1, {{"port", "80"}}, 0) + client.data(1, "hello", false) +
                        client.data(1, std::string(70000, 'x'), true) + client.ping(1);
    std::vector<Frame> frames;
    for (char c : bytes) {
        // A single byte completes at most one frame, so next() must come back empty for all the
        // bytes before it without losing them.
        server.feed(std::string_view(&c, 1));
        while (auto frame = server.next()) frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].headers.at("port"), "80");
    EXPECT_EQ(frames[1].data, "hello");
    EXPECT_FALSE(frames[1].fin());
    EXPECT_EQ(frames[2].data.size(), 70000u);
    EXPECT_TRUE(frames[2].fin());
    EXPECT_EQ(frames[3].kind, FrameKind::ping);
}

TEST(SpdyFramer, BrokenFramesAreProtocolErrorsAndUnknownTypesAreSkipped) {
    // Builds the 8-byte control header by hand: control bit and version, type, zero flags, 24-bit
    // length. The length's top byte is fixed at 0, so payloads must stay under 65536 bytes. For
    // example, control(2, 6, four bytes) starts 80 02 00 06 00 00 00 04.
    auto control = [](std::uint16_t version, std::uint16_t type, std::string payload) {
        std::string out{static_cast<char>(0x80 | (version >> 8)), static_cast<char>(version & 0xff),
                        static_cast<char>(type >> 8), static_cast<char>(type & 0xff), 0, 0,
                        static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size() & 0xff)};
        return out + payload;
    };
    // Each case breaks one thing: the SPDY/2 PING has a correct 4-byte payload, and the SETTINGS
    // frame announces 2 entries of 8 bytes but carries only one.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"SPDY/2", control(2, 6, std::string(4, '\0'))},
        {"short PING", control(3, 6, std::string(3, '\0'))},
        {"short RST_STREAM", control(3, 3, std::string(4, '\0'))},
        {"SETTINGS shorter than its count", control(3, 4, std::string("\0\0\0\2", 4) + std::string(8, '\0'))},
        {"SYN_STREAM with a header block that is not zlib", control(3, 1, std::string("\0\0\0\1\0\0\0\0\0\0garbage", 17))},
        {"data on stream 0", std::string("\0\0\0\0\0\0\0\1x", 9)},
    };
    for (const auto& c : cases) {
        Framer reader;
        reader.feed(c.bytes);
        EXPECT_THROW(reader.next(), ProtocolError) << c.name;
    }
    Framer reader;
    // One next() call must pass over types 5 and 10, with and without a payload, and still find
    // the PING behind them.
    reader.feed(control(3, 5, "") + control(3, 10, "cred") + control(3, 6, std::string("\0\0\0\3", 4)));
    auto frame = reader.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind, FrameKind::ping);
    EXPECT_EQ(frame->value, 3u);
}

TEST(SpdyFramer, AHeaderBlockThatInflatesPastTheLimitIsRefused) {
    Framer client, server;
    // The repeated letter deflates to a small fraction of its 307200 bytes, so it is the inflated
    // size that must trip the limit. The error surfaces in next(), not in feed().
    server.feed(client.synStream(1, {{"big", std::string(300 * 1024, 'a')}}, 0));
    EXPECT_THROW(server.next(), ProtocolError);
}

}  // namespace
}  // namespace kubetest::spdy
