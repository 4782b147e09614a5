#pragma once
#include <string_view>

namespace velta {

// What a program says of itself on its command line.
struct ProgramIdentity {
  std::string_view name;  // as the user types it: velta, velta-eval
  std::string_view version;  // VELTA_VERSION, as the build defines it
  std::string_view usage;  // the --help text, LF line ends
};

// The programs take no operands: with no argument, or a lone "--", this
// returns at once and nothing is read or written. Otherwise it ends the
// process before anything else happens: --help writes the usage to standard
// output and --version one line, "NAME VERSION", both exit 0 (1, said on
// standard error, when standard output refuses them); any other argument, and
// every one after a first "--", is named on standard error and the exit
// status is 2. Nothing here allocates, so a run under a tight memory limit
// ends the same way.
void TakeCommandLine(int argc, const char* const* argv, const ProgramIdentity& program);

}  // namespace velta
