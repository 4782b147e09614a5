// The console's bytes on a terminal: colours, clearing, code page 437 as UTF-8,
// and nothing of that on a terminal that takes no escape sequences.
#include <gtest/gtest.h>

#include <string>

#include "runtime/console/ConsoleOut.h"

namespace velta::test {
namespace {

struct ColorCase {
  int foreground;
  const char* sequence;
};

TEST(TerminalConsole, ColorPairsAsSgrSequences) {
  for (const ColorCase c :
       {ColorCase{15, "\x1b[97;40m"}, ColorCase{14, "\x1b[93;40m"}, ColorCase{7, "\x1b[37;40m"}}) {
    StringSink sink;
    ConsoleOut console(sink, ConsoleStyle::Terminal);
    console.SetColor(c.foreground, 0);
    console.Flush();
    EXPECT_EQ(sink.bytes, c.sequence) << c.foreground;
    EXPECT_EQ(console.Column(), 0);
  }
}

TEST(TerminalConsole, ClearScreenAndFinish) {
  StringSink sink;
  ConsoleOut console(sink, ConsoleStyle::Terminal);
  console.WriteText("abc");
  console.ClearScreen();
  EXPECT_EQ(console.Column(), 0);
  console.Finish();
  EXPECT_EQ(sink.bytes, "abc\x1b[40m\x1b[2J\x1b[H\x1b[0m");
}

// Without colours the terminal still gets its clearing and the line editor's
// moves, but no ESC[...m at all.
TEST(TerminalConsole, WithoutColorsNoColorSequence) {
  StringSink sink;
  ConsoleOut console(sink, ConsoleStyle::Terminal, ConsoleColors::Off);
  console.SetColor(15, 0);
  console.WriteText("abc");
  console.ClearScreen();
  console.SetColor(14, 0);
  console.WriteRaw("\xfb");
  console.WriteControl("\b", 1);
  console.ResumeOnSignal();
  console.Finish();
  console.FinishOnSignal();
  EXPECT_EQ(sink.bytes, "abc\x1b[2J\x1b[H\xe2\x88\x9a\b");
}

struct GlyphCase {
  unsigned char byte;
  const char* utf8;
};

TEST(TerminalConsole, CodePage437AsUtf8OneColumnEach) {
  for (const GlyphCase c : {GlyphCase{251, "\xe2\x88\x9a"}, GlyphCase{128, "\xc3\x87"},
                            GlyphCase{176, "\xe2\x96\x91"}, GlyphCase{255, "\xc2\xa0"}}) {
    StringSink sink;
    ConsoleOut console(sink, ConsoleStyle::Terminal);
    console.WriteText(std::string(1, static_cast<char>(c.byte)) + "4");
    console.Flush();
    EXPECT_EQ(sink.bytes, std::string(c.utf8) + "4") << int{c.byte};
    EXPECT_EQ(console.Column(), 2);
  }
}

struct FitCase {
  const char* item;
  bool lineEndFirst;
};

TEST(TerminalConsole, FitRuleCountsCharactersNotUtf8Bytes) {
  // After 78 characters an item of 2 ends at column 80 and fits; one of 3 does not.
  for (const FitCase c : {FitCase{"ab", false}, FitCase{"abc", true}}) {
    StringSink sink;
    ConsoleOut console(sink, ConsoleStyle::Terminal);
    console.WriteText(std::string(78, static_cast<char>(251)));
    console.WriteText(c.item);
    console.Flush();
    const std::string tail = std::string(c.lineEndFirst ? "\x9a\r\n" : "\x9a") + c.item;
    EXPECT_EQ(sink.bytes.substr(sink.bytes.size() - tail.size()), tail) << c.item;
  }
}

// On a terminal every finished line is on the screen at once: a solution is
// seen as it is found, not when the buffer fills. A stream waits for more.
TEST(TerminalConsole, FinishedLineShownAtOnce) {
  for (const ConsoleStyle style : {ConsoleStyle::Terminal, ConsoleStyle::TerminalPlain}) {
    StringSink sink;
    ConsoleOut console(sink, style);
    console.WriteText("4+4");
    EXPECT_EQ(sink.bytes, "");
    console.WriteLineEnd();
    EXPECT_EQ(sink.bytes, "4+4\r\n");
  }
  StringSink sink;
  ConsoleOut stream(sink, ConsoleStyle::Stream);
  stream.WriteText("4+4");
  stream.WriteLineEnd();
  EXPECT_EQ(sink.bytes, "");
}

TEST(PlainTerminal, WritesNoEscapeSequence) {
  StringSink sink;
  ConsoleOut console(sink, ConsoleStyle::TerminalPlain);
  console.WriteText("Enter");
  console.SetColor(15, 0);
  console.ClearScreen();
  console.WriteText(std::string(1, '\xfb') + "4");
  console.SetColor(14, 0);
  console.WriteLineEnd();
  console.SetColor(7, 0);
  console.Finish();
  EXPECT_EQ(sink.bytes, "Enter\u221a4\r\n");
}

}  // namespace
}  // namespace velta::test
