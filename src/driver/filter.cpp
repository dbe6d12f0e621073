// One run of the instrumenter: the single parse and the exit status that the
// error count gives. The entry point, the batch mode and the fuzzer share it.
#include "driver/filter.h"

#include "driver/diagnostics.h"
#include "driver/input.h"
#include "driver/notes.h"
#include "driver/options.h"
#include "driver/output.h"
#include "parser/parser.h"
#include "scanner/scanner.h"
#include "trace/trace.h"

// The channel is opened for each run: a reset between runs closes it.
static void open_channel() {
    if (options.batch)
        channel_to_reply();
    else if (options.diagnostics_to_stderr)
        channel_to_stderr(options.stdin_name);
    else
        return;
    channel_set_note_finder(dialect_note);
}

int run_filter() {
    open_channel();
    input_open();
    output_open();
    name_reader_select(options.dialect);
    trace_select(options.exact);
    parse();
    return error_count != 0 ? 2 : 0;
}
