// Trace insertion: the tracing state and the operations that print the
// inserted calls. The parser runs the five actions when it reduces their
// productions; the scanner runs the two hooks inside the rules for `return`
// and `;`.
#pragma once

#include "scanner/scanner.h"

// The identifier of the most recent method header; never cleared.
extern char method_name[token_limit + 1];
// 1: the inserted calls pass null instead of this.
extern int static_flag;
// 1: the end of a method body prints a bare closing brace.
extern int return_flag;

// Parser actions.
void trace_static_modifier();
void trace_capture_name();
void trace_enter();
void trace_leave();
void trace_return_close();

// Scanner hooks.
void trace_return_open();
void trace_semicolon();
// Right after the keyword "package", and after "class" or "interface": the
// exact form reads the name that follows (frame_names.cpp).
void trace_package_keyword();
void trace_type_keyword();

// Chooses the form of the insertion once at start: the default one, or the
// exact one (the body in try/finally, frames named as the JVM names them,
// no return wrapped).
void trace_select(bool exact);

// Back to the state at program start (tests and the fuzzer only).
void trace_reset();
