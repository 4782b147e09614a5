#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace velta::test {

// Just enough of a terminal to see what a program's bytes leave on the screen:
// UTF-8 characters one cell each, the wrap at the last column as terminals do
// it (the cursor waits there until the next character), BS, CR, LF, BEL and the
// sequences ESC[nA, ESC[nC, ESC[J, ESC[2J and ESC[H; other sequences (colours)
// change nothing. The screen has as many rows as were written; it never
// scrolls. Terminals differ on where a backspace or a cursor key takes a cursor
// that waits to wrap: the model counts every such move as uncertain (and then
// does what xterm does). A resize reflows the lines that wrapped, as most
// terminals do.
class ScreenModel {
 public:
  explicit ScreenModel(int width = 80) : width_(width) {}

  void Feed(std::string_view bytes);

  // Every row, trailing blanks removed; trailing empty rows dropped.
  std::vector<std::string> Rows() const;
  int CursorRow() const { return row_; }
  // Where the next character goes, counted along the rows: a cursor waiting to
  // wrap stands at the start of the next row.
  int CursorOffset() const { return row_ * width_ + column_ + (pendingWrap_ ? 1 : 0); }
  int Beeps() const { return beeps_; }
  int UncertainMoves() const { return uncertainMoves_; }

  void Resize(int width);

 private:
  void Put(const std::string& cell);
  std::string& Cell(int row, int column);
  void Sequence(char final, int parameter);

  int width_;
  std::vector<std::vector<std::string>> cells_;
  std::vector<bool> wrapped_;  // the row goes on in the next one
  int row_ = 0;
  int column_ = 0;
  bool pendingWrap_ = false;
  int beeps_ = 0;
  int uncertainMoves_ = 0;
  std::string escape_;  // an escape sequence begun but not finished
  std::string pendingUtf8_;
};

// Lines of a stream transcript as they look on the screen: split at CR LF,
// trailing blanks removed, byte 251 shown as the square-root sign.
std::vector<std::string> TranscriptOnScreen(std::string_view transcript);

}  // namespace velta::test
