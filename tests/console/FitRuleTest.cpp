// The fit rule on a stream: an item goes to a new line first only when the
// line already holds something and the item would not fit in what is left.
#include <gtest/gtest.h>

#include <string>

#include "runtime/console/ConsoleOut.h"

namespace velta::test {
namespace {

struct FitCase {
  int before;  // characters already on the line
  int length;  // the item's
  bool lineEndFirst;
};

TEST(FitRule, LineEndOnlyWhenTheItemDoesNotFitAfterText) {
  const FitCase cases[] = {
      {0, 80, false},  {0, 81, false},  // at column 0 even an item too long for any line
      {0, 200, false}, {1, 79, false}, {1, 80, true},
      {79, 1, false},  {79, 2, true},  {80, 1, true},  // a stream line may run past 80
  };
  for (const FitCase& c : cases) {
    StringSink sink;
    ConsoleOut console(sink, ConsoleStyle::Stream);
    const std::string before(static_cast<std::size_t>(c.before), 'a');
    const std::string item(static_cast<std::size_t>(c.length), 'b');
    console.WriteText(before);
    console.WriteText(item);
    console.Flush();
    EXPECT_EQ(sink.bytes, before + (c.lineEndFirst ? "\r\n" : "") + item)
        << c.before << " then " << c.length;
  }
}

}  // namespace
}  // namespace velta::test
