#pragma once
#include <cstdint>

namespace velta {

class ConsoleOut;
class ConsoleIn;

// The prompt: asked again until the floor of the typed number lies in 24..8192.
std::int16_t ReadTargetCount(ConsoleOut& console, ConsoleIn& input);

// Everything below the prompt for an accepted N: the solution table, the screen,
// the 17 solution sets, the report and the summary. A fatal fault ends the
// process; otherwise it returns after the summary.
void SearchForTarget(ConsoleOut& console, std::int16_t targetCount);

// The program: prompt, search, end. Does not return.
[[noreturn]] void RunSearch();

}  // namespace velta
