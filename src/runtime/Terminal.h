#pragma once

namespace velta {

class ConsoleOut;
class ConsoleIn;

// Descriptors 0, 1 and 2 are kept occupied, so that no file the program opens
// can take the place of a console stream that was closed at start.
void PrepareStandardStreams();

// The program's input for the console it runs on: a raw line editor when both
// standard streams are a terminal, the stream reader otherwise. Installs the
// signal handling that gives the terminal its mode back on every end.
ConsoleIn& OpenProgramInput(ConsoleOut& console);

// The end through Ctrl-C at the prompt: "*Break*", then on a terminal a key
// wait; exit status 130.
[[noreturn]] void BreakProgram(ConsoleOut& console);

}  // namespace velta
