#pragma once
// Runs the built vorlamm-calc (VORLAMM_CALC) as a separate process and collects what it
// prints and its exit status.

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

using CalcOutcome = ProgramOutcome;

// Runs vorlamm-calc with `arguments` in the folder `cwd`.
inline CalcOutcome runCalcProcess(const std::vector<std::string>& arguments, const std::string& cwd) {
  const TempDir scratch;  // for standard output and error
  return runProgram(VORLAMM_CALC, arguments, scratch, cwd);
}
