#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "TestSupport.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/input/LineInput.h"

namespace velta {
namespace {

const char* ResultName(NumberLineResult r) {
  switch (r) {
    case NumberLineResult::Valid:
      return "Valid";
    case NumberLineResult::Invalid:
      return "Invalid";
    case NumberLineResult::Overflow:
      return "Overflow";
  }
  return "?";
}

TEST(ParseNumberLineTest, Lines) {
  struct Case {
    std::string_view line;
    NumberLineResult result;
    float value;  // checked for valid lines only
  };
  constexpr auto kValid = NumberLineResult::Valid;
  constexpr auto kInvalid = NumberLineResult::Invalid;
  constexpr auto kOverflow = NumberLineResult::Overflow;
  const Case cases[] = {
      {"24", kValid, 24.0f},
      {"8192", kValid, 8192.0f},
      {"8192.7", kValid, static_cast<float>(8192.7)},
      {"23.9", kValid, static_cast<float>(23.9)},
      {"8193", kValid, 8193.0f},
      {"0", kValid, 0.0f},
      {"-5", kValid, -5.0f},
      {"", kValid, 0.0f},
      {"   ", kValid, 0.0f},
      {"\t", kValid, 0.0f},
      {"  100  ", kValid, 100.0f},
      {"1E2", kValid, 100.0f},
      {"1 00", kValid, 100.0f},
      {"25E 0", kValid, 25.0f},  // blanks inside a numeral, after its E or D too
      {"25 E 0", kValid, 25.0f},
      {"25E\t0", kValid, 25.0f},
      {"2.4E 1", kValid, 24.0f},
      {"25E+ 0", kValid, 25.0f},
      {"25E+", kValid, 25.0f},
      {"&H64", kValid, 100.0f},
      {"100!", kValid, 100.0f},
      {"100#", kValid, 100.0f},
      {"100# ", kValid, 100.0f},
      {"23.99999999", kValid, 24.0f},  // rounded to single
      {"1E-50", kValid, 0.0f},  // too small for a single: zero, no fault
      {"3.4028235E38", kValid, 3.4028235e38f},
      // Rounded to double first: the double is exactly the single midpoint
      // 1 + 2^-24, which then ties to even 1, where one rounding gives 1 + 2^-23.
      {"1.0000000596046447753906250001", kValid, 1.0f},
      {"abc", kInvalid, 0},
      {"100abc", kInvalid, 0},
      {"24,1", kInvalid, 0},
      {"1.2.3", kInvalid, 0},
      {"100!!", kInvalid, 0},
      {"100!#", kInvalid, 0},
      {"25E", kInvalid, 0},  // nothing after the E: the E is no part of the numeral
      {"25E ", kInvalid, 0},
      {"25 !", kInvalid, 0},  // the mark follows the numeral at once
      {"\r25", kInvalid, 0},  // before the numeral a CR is no blank
      {"1E39", kOverflow, 0},  // beyond the single range
      {"3.5E38", kOverflow, 0},
      {"-1E39", kOverflow, 0},
      {"1E400", kOverflow, 0},  // beyond the double range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line \"" + std::string(c.line) + "\"");
    float value = -12345.0f;
    const NumberLineResult result = ParseNumberLine(c.line, value);
    EXPECT_STREQ(ResultName(result), ResultName(c.result));
    if (c.result == kValid) {
      EXPECT_EQ(__builtin_bit_cast(std::uint32_t, value), __builtin_bit_cast(std::uint32_t, c.value))
          << value << " vs " << c.value;
    }
  }
}

// ReadNumberLine over a pipe, with the console captured as a redirected stream.
struct LineSession {
  StringSink sink;
  ConsoleOut console{sink, ConsoleStyle::Stream};
  int readEnd = -1;

  explicit LineSession(const std::string& input) { readEnd = test::ReadEndHolding(input); }
  ~LineSession() { ::close(readEnd); }

  std::string Output() {
    console.Flush();
    return sink.bytes;
  }
};

TEST(ReadNumberLineTest, Transcripts) {
  struct Case {
    const char* name;
    std::string input;
    LineStatus status;
    float value;  // for Complete
    std::string output;
  };
  const std::string longLine = "24" + std::string(253, ' ') + std::string(45, 'x');  // 300 bytes
  const Case cases[] = {
      {"bad line, then a number", "abc\n100\n", LineStatus::Complete, 100.0f,
       "? abc\r\n\r\nRedo from start\r\n? 100\r\n"},
      {"overflow, then a number", "1E39\n24\n", LineStatus::Complete, 24.0f,
       "? 1E39\r\n\r\nOverflow\r\nRedo from start\r\n? 24\r\n"},
      {"CR LF line end", "24\r\n", LineStatus::Complete, 24.0f, "? 24\r\n"},
      {"empty line reads 0", "\n", LineStatus::Complete, 0.0f, "? \r\n"},
      {"last line without LF", "100", LineStatus::Complete, 100.0f, "? 100\r\n"},
      {"long line keeps 255 bytes", longLine + "\n", LineStatus::Complete, 24.0f,
       "? " + longLine.substr(0, 255) + "\r\n"},
      {"empty input", "", LineStatus::EndOfInput, 0, "? "},
      {"bad line, then end of input", "abc", LineStatus::EndOfInput, 0,
       "? abc\r\n\r\nRedo from start\r\n? "},
      {"bad long lines across reads", std::string(300, 'x') + "\n" + std::string(300, 'y') + "\n24\n",
       LineStatus::Complete, 24.0f,
       "? " + std::string(255, 'x') + "\r\n\r\nRedo from start\r\n? " + std::string(255, 'y') +
           "\r\n\r\nRedo from start\r\n? 24\r\n"},
      {"two bad lines", "24,1\n1.2.3\n8192\n", LineStatus::Complete, 8192.0f,
       "? 24,1\r\n\r\nRedo from start\r\n? 1.2.3\r\n\r\nRedo from start\r\n? 8192\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineSession session(c.input);
    StreamLineReader reader(session.readEnd);
    float value = -1.0f;
    const LineStatus status = ReadNumberLine(session.console, reader, value);
    EXPECT_EQ(static_cast<int>(status), static_cast<int>(c.status));
    if (c.status == LineStatus::Complete) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(session.Output(), c.output);
  }
}

// What is cut from a long line is dropped up to its LF, not read as a line.
TEST(ReadNumberLineTest, RestOfALongLineIsDropped) {
  const std::string longLine = "24" + std::string(253, ' ') + "999";
  LineSession session(longLine + "\n100\r\n");
  StreamLineReader reader(session.readEnd);
  float value = 0;
  ASSERT_EQ(ReadNumberLine(session.console, reader, value), LineStatus::Complete);
  EXPECT_EQ(value, 24.0f);
  ASSERT_EQ(ReadNumberLine(session.console, reader, value), LineStatus::Complete);
  EXPECT_EQ(value, 100.0f);
  EXPECT_EQ(ReadNumberLine(session.console, reader, value), LineStatus::EndOfInput);
  EXPECT_EQ(session.Output(), "? " + longLine.substr(0, 255) + "\r\n? 100\r\n? ");
}

// A line of exactly 255 bytes followed by CR LF loses only the CR.
TEST(ReadNumberLineTest, CarriageReturnAfterAFullLine) {
  const std::string full = "8192" + std::string(251, ' ');
  LineSession session(full + "\r\n");
  StreamLineReader reader(session.readEnd);
  float value = 0;
  ASSERT_EQ(ReadNumberLine(session.console, reader, value), LineStatus::Complete);
  EXPECT_EQ(value, 8192.0f);
  EXPECT_EQ(session.Output(), "? " + full + "\r\n");
}

}  // namespace
}  // namespace velta
