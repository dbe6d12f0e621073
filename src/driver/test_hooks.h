// Hooks for the tests and the fuzzer, never used by the instrumenter itself:
// several runs in one process, each from bytes in memory into memory.
//
//   reset_process_state();                      // as at program start
//   input_from_memory(bytes, size, read_size);  // driver/input.h
//   output_to_memory(sink);                     // driver/output.h
//   set_exit_handler(handler);                  // the limit exit longjmps back
//   int status = run_filter();                  // driver/filter.h
//   output_flush();
#pragma once

#include "driver/filter.h"
#include "driver/input.h"
#include "driver/output.h"

// Puts every room back into its state at program start: the streams and
// counters, the scanner's pushback store, the parser's stack (a grown one is
// freed) and the tracing state. Also removes the hooks above.
void reset_process_state();
