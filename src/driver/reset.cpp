// The one reset of all process-wide state, for the tests and the fuzzer: each
// room resets what it owns, so that a second run in the same process sees
// exactly what a fresh process would.
#include "driver/test_hooks.h"

#include "driver/diagnostics.h"

#include "parser/parser.h"
#include "scanner/scanner.h"
#include "trace/trace.h"

void reset_process_state() {
    input_reset();
    output_reset();
    channel_reset();
    scanner_reset();
    parser_reset();
    trace_reset();
}
