#pragma once
#include "eval/ExpressionScanner.h"
#include "runtime/FaultPolicy.h"

// Recursive descent that computes while it reads. Each operation leaves its
// result in the caller's value slot; a non-zero result is a fault on its way to
// the innermost running ParsePrimary, which captures it into evalError.
namespace velta {

FaultCode ParseExpression(Evaluator& ev, double& v);
FaultCode ParseTerm(Evaluator& ev, double& v);
FaultCode ParsePower(Evaluator& ev, double& v);
void ParseUnary(Evaluator& ev, double& v);
void ParsePrimary(Evaluator& ev, double& v);

// Replaces v by v op r. Outside every ParsePrimary a fault goes to the program
// handler, which skips it (v unchanged); inside one it is returned.
FaultCode ApplyOperator(Evaluator& ev, char op, double& v, double r);

}  // namespace velta
