#pragma once

// The end through Ctrl-C at the prompt.
namespace velta {

class ConsoleOut;

// The keys typed ahead of the Ctrl-C are dropped and "*Break*" follows the
// typed text. Ctrl-C read as a key by the line editor is then followed by "Hit
// any key to return to system" and a wait for one key, and ends with exit
// status 130; one that came as SIGINT ends by SIGINT.
[[noreturn]] void BreakProgram(ConsoleOut& console);

}  // namespace velta
