// One run of the instrumenter: the single parse and the exit status that the
// error count gives. The entry point and the fuzzer share it.
#include "driver/filter.h"

#include "driver/input.h"
#include "driver/options.h"
#include "driver/output.h"
#include "parser/parser.h"
#include "scanner/scanner.h"
#include "trace/trace.h"

int run_filter() {
    input_open();
    output_open();
    name_reader_select(options.dialect == dialect_id::java_1_1);
    trace_select(options.exact);
    parse();
    return error_count != 0 ? 2 : 0;
}
