// The invariants of one run, checked in the fuzzing process itself.
//
// The output, read back from CR LF to LF, must split into the input as the
// program reads it (cut at a byte 26, CR LF as LF), less the bytes reported
// as unexpected and the NUL bytes (never echoed); the five inserted texts,
// each where the program can write it; diagnostics at the line and column
// just after the last echoed byte; and the limit message as the last text.
// The status must follow the reports, and an accepted input with balanced
// braces must give balanced output. tests/invariants/output_model.py is the
// same model, run against the executable; the two must stay alike.
#pragma once

#include <string>
#include <string_view>

// Empty when the output and status fit the input, else what is wrong. With
// `nested_bodies` (the 1.1 dialect, whose class bodies may stand inside a
// method body) a method body may open inside another; otherwise not.
std::string check_output(std::string_view input, std::string_view output, int status, bool nested_bodies = false);
