#include "EngineTestHost.h"

#include <gtest/gtest.h>

namespace sorinex::engine {
namespace {

using testing::EngineTestHost;

TEST(EnginePaste, PlainTextIsSentAtOnce)
{
    EngineTestHost host;
    ASSERT_TRUE(host.surface->performBindingAction("paste_from_clipboard"));
    ASSERT_EQ(host.clipboardReads.size(), 1u);
    EXPECT_EQ(host.clipboardReads[0], ClipboardKind::standard);
    host.surface->completeClipboardRequest("echo hi", host.lastRequest, false);
    EXPECT_EQ(host.take(), "echo hi");
    EXPECT_TRUE(host.confirmations.empty());
}

TEST(EnginePaste, LineBreaksAskFirstWhileBracketedPasteIsOff)
{
    EngineTestHost host;
    host.surface->performBindingAction("paste_from_clipboard");
    auto request = host.lastRequest;
    host.surface->completeClipboardRequest("rm -rf build\nls\n", request, false);
    EXPECT_EQ(host.take(), "");
    ASSERT_EQ(host.confirmations.size(), 1u);
    EXPECT_EQ(host.confirmations[0], "rm -rf build\nls\n");
    host.surface->completeClipboardRequest("rm -rf build\nls\n", request, true);
    EXPECT_EQ(host.take(), "rm -rf build\rls\r");
    // A finished request cannot be completed again.
    host.surface->completeClipboardRequest("again", request, true);
    EXPECT_EQ(host.take(), "");
}

TEST(EnginePaste, ControlCharactersAskFirstToo)
{
    EngineTestHost host;
    host.surface->performBindingAction("paste_from_clipboard");
    host.surface->completeClipboardRequest("a\x1b[31mb", host.lastRequest, false);
    EXPECT_EQ(host.confirmations.size(), 1u);
    EXPECT_EQ(host.take(), "");
}

TEST(EnginePaste, BracketedPasteSendsAtOnceAndCannotBeEscaped)
{
    EngineTestHost host;
    host.surface->feedOutput("\x1b[?2004h");
    EXPECT_TRUE(host.surface->isBracketedPasteEnabled());
    host.surface->performBindingAction("paste_from_clipboard");
    host.surface->completeClipboardRequest("a\n\x1b[201~b", host.lastRequest, false);
    EXPECT_TRUE(host.confirmations.empty());
    EXPECT_EQ(host.take(), "\x1b[200~a\nb\x1b[201~");
}

TEST(EnginePaste, UnknownRequestsAndRefusedReadsDoNothing)
{
    EngineTestHost host;
    host.surface->completeClipboardRequest("x", 42, true);
    EXPECT_EQ(host.take(), "");
    host.answerClipboard = false;
    EXPECT_FALSE(host.surface->performBindingAction("paste_from_clipboard"));
    host.surface->completeClipboardRequest("x", host.lastRequest, true);
    EXPECT_EQ(host.take(), "");
}

} // namespace
} // namespace sorinex::engine
