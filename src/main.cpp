/*
 * Hands the arguments and the usage text to the command line's handling, then runs the search.
 */
#include "runtime/process/CommandLine.h"
#include "search/SearchDriver.h"

namespace {

// VELTA_REPORT_NAME must expand to a string literal, because the compiler joins it to the literals
// on either side.
constexpr char kUsage[] =
    "Usage: velta [--help | --version]\n"
    "\n"
    "Searches, for every whole number from 1 to N, for the first expression made of\n"
    "exactly four 4s whose value is that number. N, from 24 to 8192, is read as one\n"
    "line from standard input: typed at the prompt on a terminal, or from a pipe or a\n"
    "file. Each solution is written to standard output as it is found, then a\n"
    "summary; the report goes to " VELTA_REPORT_NAME
    " in the current directory.\n"
    "\n"
    "  --help     write this text and exit\n"
    "  --version  write the version and exit\n"
    "\n"
    "Exit status: 0 when the search ran and its report was written; 1 after a fatal\n"
    "error (\"Fatal error\" and its code); 2 for an unknown argument; 130 after\n"
    "Ctrl-C at the prompt; 128+n when signal n ended it.\n"
    "\n"
    "The manual page tells all of it: man velta\n";

}  // namespace

int main(int argc, char** argv) {
  velta::TakeCommandLine(argc, argv, {"velta", VELTA_VERSION, kUsage});
  // If this returns, main ends without a return statement and so gives status 0; the other
  // statuses in kUsage cannot come from here.
  velta::RunSearch();
}
