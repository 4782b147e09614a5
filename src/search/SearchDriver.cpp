#include "search/SearchDriver.h"

#include <cmath>
#include <cstring>

#include "eval/ExpressionScanner.h"
#include "results/ReportWriter.h"
#include "results/SolutionTable.h"
#include "runtime/console/ConsoleOut.h"
#include "runtime/console/StandardStreams.h"
#include "runtime/input/LineInput.h"
#include "runtime/input/ProgramInput.h"
#include "runtime/numeric/RememberedPowers.h"
#include "runtime/process/Break.h"
#include "runtime/process/EndSignals.h"
#include "runtime/process/FaultPolicy.h"
#include "runtime/process/HostTurn.h"
#include "runtime/process/ProgramEnd.h"
#include "runtime/process/StopSignals.h"
#include "search/CandidateGenerator.h"

namespace velta {

namespace {

constexpr int kMinTarget = 24;
constexpr int kMaxTarget = 8192;
constexpr int kBannerColor = 15;
constexpr int kHeaderColor = 14;
constexpr int kEndColor = 7;

void PrintSetHeader(ConsoleOut& console, int setNumber) {
  console.WriteLineEnd();
  console.SetColor(kHeaderColor, 0);
  console.WriteText("Solution set:");
  console.WriteNumber(setNumber, NumberKind::Single);
  console.WriteText("of");
  console.WriteNumber(kSolutionSetCount, NumberKind::Integer16);
  console.WriteLineEnd();
  console.SetColor(kBannerColor, 0);
}

// Visits the 32000 candidates of one set; true when the last free slot was filled.
bool SearchSolutionSet(int setNumber, std::string_view operatorAlphabet, Evaluator& evaluator,
                       SolutionTable& table) {
  DisplayText displayText;
  const std::int16_t targetCount = table.TargetCount();
  int untilHostTurn = kCandidatesPerHostTurn;
  return BuildSolutionSet(setNumber, operatorAlphabet, evaluator.evalText, evaluator.evalLength,
                          [&](auto&& buildDisplayText) {
                            Evaluate(evaluator, table, [&] {
                              buildDisplayText(displayText);
                              return displayText.View();
                            });
                            if (--untilHostTurn == 0) [[unlikely]] {
                              untilHostTurn = kCandidatesPerHostTurn;
                              GiveHostTurn();
                            }
                            return table.foundCount == targetCount;
                          });
}

void PrintSummary(ConsoleOut& console, double calculationCount, std::int16_t foundCount,
                  std::int16_t targetCount) {
  console.WriteLineEnd();
  console.SetColor(kHeaderColor, 0);
  // The counts are never negative: their sign position is dropped.
  console.WriteText(FormatNumber(calculationCount, NumberKind::Double).View().substr(1));
  console.WriteText(" calculations complete.");
  console.WriteLineEnd();
  console.WriteText(FormatNumber(foundCount, NumberKind::Integer16).View().substr(1));
  console.WriteText(" solutions of");
  console.WriteNumber(targetCount, NumberKind::Integer16);
  console.WriteText("found.");
  console.WriteLineEnd();
  console.WriteText("Solutions written to " VELTA_REPORT_NAME);
  console.WriteLineEnd();
  console.SetColor(kEndColor, 0);
}

}  // namespace

std::int16_t ReadTargetCount(ConsoleOut& console, ConsoleIn& input) {
  for (;;) {
    console.WriteText("Enter solutions to search for(24-8192)");
    float typed = 0;
    const LineStatus status = ReadNumberLine(console, input, typed);
    if (status == LineStatus::EndOfInput) ProgramFaultHandler(fault::kInputPastEnd);
    if (status == LineStatus::ReadFailed) {
      ProgramFaultHandler(fault::kInputPastEnd, std::strerror(input.ReadError()));
    }
    if (status == LineStatus::Break) BreakProgram(console);
    const float floored = std::floor(typed);
    if (floored >= kMinTarget && floored <= kMaxTarget) return static_cast<std::int16_t>(floored);
  }
}

void SearchForTarget(ConsoleOut& console, std::int16_t targetCount) {
  SolutionTable table;
  if (const FaultCode f = table.CreateSolutionTable(targetCount, &console)) ProgramFaultHandler(f);

  console.SetColor(kBannerColor, 0);
  console.ClearScreen();
  console.WriteText("Velta v" VELTA_VERSION ": Calculates velta problem;");
  console.WriteLineEnd();
  console.SetColor(kHeaderColor, 0);
  console.WriteText("Calculating: ");
  console.SetColor(kBannerColor, 0);
  const std::string_view operatorAlphabet = kOperatorAlphabet;

  static Evaluator evaluator;  // large; one for the run
  static RememberedPowers rememberedPowers;
  evaluator = Evaluator{};
  evaluator.rememberedPowers = &rememberedPowers;
  for (int setNumber = 1; setNumber <= kSolutionSetCount; ++setNumber) {
    PrintSetHeader(console, setNumber);
    if (SearchSolutionSet(setNumber, operatorAlphabet, evaluator, table)) break;
  }

  // Everything echoed is out before velta.txt is opened, so that no end
  // while the report is written can lose any of it.
  console.Flush();
  // A signal that ends or stops the program waits for the report's end, and
  // acts before its fault is seen.
  if (const ReportFault f = WriteReport(table)) ProgramFaultHandler(f.code, f.cause);
  PrintSummary(console, evaluator.calculationCount, table.foundCount, targetCount);
}

void RunSearch() {
  PrepareStandardStreams();
  FdSink sink(kStandardOutput);
  ConsoleOut console(sink, DetectConsoleStyle(), DetectConsoleColors());
  InstallProgramFaultHandler(&console);
  ConsoleIn& input = OpenProgramInput(console);
  // Once the input knows its terminal: a SIGINT while a line is read becomes a
  // Break for the reader, any other terminating signal ends the program by
  // that signal with the terminal given back; Ctrl-Z gives the terminal back
  // and stops, and the continue takes it again and shows the line anew.
  InstallEndSignalHandlers();
  InstallStopHandlers(console);
  const std::int16_t targetCount = ReadTargetCount(console, input);
  SearchForTarget(console, targetCount);
  EndProgram(kExitNormal);
}

}  // namespace velta
