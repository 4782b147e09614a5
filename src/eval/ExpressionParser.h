#pragma once

// Recursive descent that computes while it reads. Each operation leaves its
// result in the caller's value slot; a fault travels back as a result to the
// innermost running ParsePrimary, which captures it into evalError.
namespace velta {

struct Evaluator;

// Parses one expression at the outermost level of the text into v, starting at
// the current token. Faults there are skipped by the program handler.
void ParseExpression(Evaluator& ev, double& v);

}  // namespace velta
