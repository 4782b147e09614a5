#pragma once

namespace velta {

class ConsoleOut;
class ConsoleIn;

// Descriptors 0, 1 and 2 are kept occupied, so that no file the program opens
// can take the place of a console stream that was closed at start.
void PrepareStandardStreams();

// The program's input for the console it runs on: the line editor, in raw mode
// while a line is read, when both standard streams are a terminal; the stream
// reader otherwise. Installs the handling of the terminating signals: a SIGINT
// while a line is read becomes a Break for the reader, any other ends the
// program by that signal with the terminal given back. On a terminal also the
// handling of stops: Ctrl-Z (SIGTSTP) gives the terminal back and stops, and
// the continue takes it again and shows the line being typed anew.
ConsoleIn& OpenProgramInput(ConsoleOut& console);

// The end through Ctrl-C at the prompt: "*Break*" after the typed text. Ctrl-C
// read as a key by the line editor is then followed by "Hit any key to return
// to system" and a wait for one key, and ends with exit status 130; one that
// came as SIGINT ends by SIGINT.
[[noreturn]] void BreakProgram(ConsoleOut& console);

}  // namespace velta
