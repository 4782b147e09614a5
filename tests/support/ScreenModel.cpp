/*
 * Replays a program's output into a grid of cells, one string per character. Feed sorts the bytes:
 * printable ones go to Put, finished escape sequences to Sequence, and begun ones wait in escape_
 * or pendingUtf8_, so output may be fed in pieces cut anywhere. Cell adds rows on demand and keeps
 * wrapped_ as long as cells_. The column stays below width_; a full row is shown by pendingWrap_
 * with the cursor still on the last column. Resize uses wrapped_ to join rows into lines and lay
 * them out again.
 */
#include "ScreenModel.h"

#include <cstdlib>

#include "TestSupport.h"

namespace velta::test {

namespace {

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Expects a lead byte of 0xC0 or above: 0xE2 gives 3.
int Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

}  // namespace

// Rows skipped on the way down stay empty vectors until a cell in them is asked for. The reference
// holds only until the grid next grows.
std::string& ScreenModel::Cell(int row, int column) {
  if (static_cast<int>(cells_.size()) <= row) {
    cells_.resize(static_cast<std::size_t>(row) + 1);
    wrapped_.resize(cells_.size(), false);
  }
  auto& cells = cells_[static_cast<std::size_t>(row)];
  if (static_cast<int>(cells.size()) < width_) cells.resize(static_cast<std::size_t>(width_), " ");
  return cells[static_cast<std::size_t>(column)];
}

void ScreenModel::Put(const std::string& cell) {
  // At width 80 the 80th character leaves the cursor on column 79, waiting; the 81st marks the row
  // as wrapped and lands on column 0 of the next.
  if (pendingWrap_) {
    pendingWrap_ = false;
    // Called for its growth alone: ESC[2J may have emptied the grid while the cursor waited, and
    // wrapped_ needs an entry for this row.
    Cell(row_, column_);
    wrapped_[static_cast<std::size_t>(row_)] = true;
    column_ = 0;
    ++row_;
  }
  Cell(row_, column_) = cell;
  if (column_ == width_ - 1) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

void ScreenModel::Sequence(char final, int parameter) {
  // For moves a missing or zero count means 1, while J below tells 0 from 2 by the raw parameter.
  const int n = parameter > 0 ? parameter : 1;
  if (pendingWrap_ && (final == 'A' || final == 'C' || final == 'D')) ++uncertainMoves_;
  switch (final) {
    case 'A':
      row_ = row_ - n < 0 ? 0 : row_ - n;
      pendingWrap_ = false;
      break;
    case 'C':
      // Stops at the edge without wrapping: 10 to the right from column 75 of 80 gives 79.
      column_ = column_ + n >= width_ ? width_ - 1 : column_ + n;
      pendingWrap_ = false;
      break;
    case 'H':
      row_ = 0;
      column_ = 0;
      pendingWrap_ = false;
      break;
    case 'J':
      // Clears the grid but leaves the cursor where it is; ESC[H is what takes it home.
      if (parameter == 2) {
        cells_.clear();
        wrapped_.clear();
      } else if (parameter == 0 && row_ < static_cast<int>(cells_.size())) {
        for (int column = column_; column < width_; ++column) Cell(row_, column).assign(1, ' ');
        cells_.resize(static_cast<std::size_t>(row_) + 1);
        wrapped_.resize(cells_.size());
        // What followed on the next row is erased, so a later Resize must not join this row to new
        // text there.
        wrapped_[static_cast<std::size_t>(row_)] = false;
      }
      break;
    default:
      break;
  }
}

void ScreenModel::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!escape_.empty()) {
      escape_.push_back(c);
      if (escape_.size() == 2 && c != '[') {
        // The '[' that opens a sequence lies in the range of final bytes itself, hence the test
        // for more than two bytes below.
        escape_.clear();
      } else if (escape_.size() > 2 && byte >= 0x40 && byte <= 0x7E) {
        // Reads the digits after ESC[ up to the first other character: "12A" gives 12, "J" gives
        // 0.
        Sequence(c, std::atoi(escape_.c_str() + 2));
        escape_.clear();
      }
      continue;
    }
    if (!pendingUtf8_.empty()) {
      pendingUtf8_.push_back(c);
      if (static_cast<int>(pendingUtf8_.size()) ==
          Utf8Length(static_cast<unsigned char>(pendingUtf8_[0]))) {
        Put(pendingUtf8_);
        pendingUtf8_.clear();
      }
      continue;
    }
    switch (byte) {
      case 0x1B:
        escape_.push_back(c);
        break;
      case '\a':
        ++beeps_;
        break;
      case '\b':
        // From a cursor waiting to wrap, the step back leaves the last column
        // in xterm, while others only stop waiting.
        if (pendingWrap_) ++uncertainMoves_;
        if (column_ > 0) --column_;
        pendingWrap_ = false;
        break;
      case '\r':
        column_ = 0;
        pendingWrap_ = false;
        break;
      case '\n':
        // Moves down only; the column is kept until a CR comes.
        ++row_;
        pendingWrap_ = false;
        break;
      default:
        if (byte >= 0xC0) {
          pendingUtf8_.push_back(c);
        } else if (byte >= 0x20) {
          Put(std::string(1, c));
        }
        break;
    }
  }
}

void ScreenModel::Resize(int width) {
  // Makes sure the cursor's row exists, or the loop would not find its line.
  Cell(row_, 0);
  // The logical lines, each with the cursor's offset in it if it is there.
  std::vector<std::vector<std::string>> lines;
  int cursorLine = 0;
  int cursorOffset = 0;
  for (std::size_t row = 0; row < cells_.size(); ++row) {
    if (row == 0 || !wrapped_[row - 1]) lines.emplace_back();
    std::vector<std::string> cells = cells_[row];
    cells.resize(static_cast<std::size_t>(width_), " ");
    if (static_cast<int>(row) == row_) {
      cursorLine = static_cast<int>(lines.size()) - 1;
      // Counted from the start of the logical line: column 5 of its second row at width 80 is
      // offset 85.
      cursorOffset = static_cast<int>(lines.back().size()) + column_ + (pendingWrap_ ? 1 : 0);
    }
    // Blanks at the end of a line are padding, but in a row that wrapped they are part of the text
    // and must stay.
    if (!wrapped_[row]) {
      while (!cells.empty() && cells.back() == " ") cells.pop_back();
    }
    lines.back().insert(lines.back().end(), cells.begin(), cells.end());
  }
  width_ = width;
  cells_.clear();
  wrapped_.clear();
  for (int line = 0; line < static_cast<int>(lines.size()); ++line) {
    const auto& cells = lines[static_cast<std::size_t>(line)];
    const int first = static_cast<int>(cells_.size());
    const int length = static_cast<int>(cells.size());
    // Rounded up: 81 cells at width 40 take 3 rows. An empty line still takes one.
    const int rows = length == 0 ? 1 : (length + width - 1) / width;
    for (int at = 0; at < rows * width; ++at) {
      Cell(first + at / width, at % width) = at < length ? cells[static_cast<std::size_t>(at)] : " ";
    }
    for (int row = first; row < first + rows - 1; ++row) wrapped_[static_cast<std::size_t>(row)] = true;
    if (line == cursorLine) {
      // An offset on a row boundary becomes a waiting cursor: 80 at width 40 stands on column 39
      // of the line's second row. The offset may lie past the text, so the Cell call below creates
      // its row.
      pendingWrap_ = cursorOffset > 0 && cursorOffset % width == 0;
      const int at = pendingWrap_ ? cursorOffset - 1 : cursorOffset;
      row_ = first + at / width;
      column_ = at % width;
      Cell(row_, column_);
    }
  }
}

std::vector<std::string> ScreenModel::Rows() const {
  std::vector<std::string> rows;
  for (const auto& cells : cells_) {
    std::string text;
    for (const std::string& cell : cells) text += cell;
    rows.push_back(TrimRight(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Unlike Rows, this keeps empty lines at the end.
std::vector<std::string> TranscriptOnScreen(std::string_view transcript) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(std::string(transcript))) {
    std::string shown;
    for (const char c : line) {
      if (static_cast<unsigned char>(c) == 251) {
        shown += "\xe2\x88\x9a";
      } else {
        shown += c;
      }
    }
    lines.push_back(TrimRight(shown));
  }
  return lines;
}

}  // namespace velta::test
