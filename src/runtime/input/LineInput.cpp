/*
 * Reads input lines from a descriptor and turns them into single-precision numbers. The prompt
 * loop asks whichever reader it is given for a line, parses it, and asks again until the parse
 * succeeds or the reader reports something other than a complete line. The descriptor reader keeps
 * its unread bytes and its end state between calls, so one read can serve several lines.
 */
#include "runtime/input/LineInput.h"

#include <cerrno>
#include <cmath>

#include "runtime/console/ConsoleOut.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/numeric/Numeric.h"

namespace velta {

LineStatus StreamLineReader::ReadLine(ConsoleOut& console, std::string& line) {
  line.clear();
  bool anyByte = false;
  // The prompt must be out before a read that may block.
  console.Flush();
  for (;;) {
    if (next_ == size_) {
      if (ended_) break;
      if (inputWait_ != nullptr && !inputWait_(fd_)) {
        // What was read of the line stays on the screen, "*Break*" after it.
        if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
        console.WriteRaw(line);
        return LineStatus::Break;
      }
      const std::ptrdiff_t got = ReadStandardStream(fd_, buffer_, sizeof buffer_);
      // Retrying passes through the wait again, so a break is noticed there.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) readError_ = errno != 0 ? errno : EIO;
      if (got <= 0) {
        // This persists: an unterminated last line is returned as Complete, and the next call
        // reports the end or the failure.
        ended_ = true;
        break;
      }
      size_ = static_cast<std::size_t>(got);
      next_ = 0;
    }
    const char c = buffer_[next_++];
    anyByte = true;
    if (c == '\n') {
      // With 255 characters and a CR, 256 bytes are held and dropping the CR leaves all 255.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
      console.WriteRaw(line);
      console.WriteLineEnd();
      return LineStatus::Complete;
    }
    // One byte past the limit is held to tell a CR before the LF from content.
    if (line.size() <= kMaxLineLength) line.push_back(c);
  }
  if (!anyByte) return readError_ != 0 ? LineStatus::ReadFailed : LineStatus::EndOfInput;
  if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
  console.WriteRaw(line);
  console.WriteLineEnd();
  return LineStatus::Complete;
}

NumberLineResult ParseNumberLine(std::string_view line, float& value) {
  if (line.size() > kMaxLineLength) line = line.substr(0, kMaxLineLength);
  double number = 0;
  std::size_t consumed = 0;
  if (ReadNumeral(line.data(), line.size(), number, &consumed) != fault::kNone) {
    return NumberLineResult::Overflow;
  }
  std::size_t pos = consumed;
  if (pos < line.size() && (line[pos] == '!' || line[pos] == '#')) ++pos;
  for (; pos < line.size(); ++pos) {
    if (line[pos] != ' ' && line[pos] != '\t') return NumberLineResult::Invalid;
  }
  // A finite double such as 1e39 becomes infinite here, so the range is checked again; `value` is
  // written only on success.
  const float single = static_cast<float>(number);
  if (!std::isfinite(single)) return NumberLineResult::Overflow;
  value = single;
  return NumberLineResult::Valid;
}

LineStatus ReadNumberLine(ConsoleOut& console, ConsoleIn& input, float& value) {
  std::string line;
  for (;;) {
    console.WriteRaw("? ");
    const LineStatus status = input.ReadLine(console, line);
    if (status != LineStatus::Complete) return status;
    const NumberLineResult result = ParseNumberLine(line, value);
    if (result == NumberLineResult::Valid) return LineStatus::Complete;
    // An overflow is named before the retry message; an invalid line gets only that message.
    if (result == NumberLineResult::Overflow) {
      console.WriteLineEnd();
      console.WriteText(FaultName(fault::kOverflow));
    }
    console.WriteLineEnd();
    console.WriteText("Redo from start");
    console.WriteLineEnd();
  }
}

}  // namespace velta
