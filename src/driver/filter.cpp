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
#include "trace/frame_names.h"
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

static int peek_ahead = 0;

// The batch mode's name of the file being served.
static const char *batch_source_name = nullptr;

void filter_source_name(const char *name) { batch_source_name = name; }

void filter_peek_ahead(int ahead) { peek_ahead = ahead; }

int run_filter() {
    open_channel();
    input_open();
    output_open();
    scanner_select(options.dialect);
    trace_select(options.exact);
    frame_names_source(options.batch ? batch_source_name : options.source_name);
    int failed = peek_ahead > 0 ? parse_peeking(peek_ahead) : parse();
    // Only a parse that read to the end of its input saw where the input ended:
    // one that stopped before may have peeked no further than its error.
    if (!failed || parse_failure_point.token == 0)
        report_early_end();
    return error_count != 0 ? 2 : 0;
}
