#pragma once

namespace velta {

class ConsoleOut;
class ConsoleIn;

// Descriptors 0, 1 and 2 are kept occupied, so that no file the program opens
// can take the place of a console stream that was closed at start.
void PrepareStandardStreams();

// The program's input for the console it runs on: the line editor, in raw mode
// while a line is read, when both standard streams are a terminal; the stream
// reader otherwise. Installs the signal handling that ends the program with the
// terminal's input mode and attributes given back: Ctrl-C while a line is read
// becomes a Break for the reader, any other SIGINT, SIGTERM, SIGHUP or SIGQUIT
// ends the program at once with status 128 + signal.
ConsoleIn& OpenProgramInput(ConsoleOut& console);

// The end through Ctrl-C at the prompt: "*Break*" after the typed text; when
// the line editor is in use, then "Hit any key to return to system" and a wait
// for one key. Exit status 130.
[[noreturn]] void BreakProgram(ConsoleOut& console);

}  // namespace velta
