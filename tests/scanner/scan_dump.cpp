// scan_dump: runs scan_token over standard input and writes a marker after
// each token into the same output stream as the echo, so one output shows the
// echoed bytes, the inserted hook texts, the reports and the token stream in
// the order they happen:   iffy[324 TK_IDENTIFIER "iffy"] if[276 TK_IF "if"][0]
// A token whose scan cleared return_flag (the semicolon hook) shows it as
// "return_flag 0". Built twice: scan_dump stops at the first end of input as
// the parser does; scan_dump_past_end asks for two more tokens after it.
// Exit status as the instrumenter's: 2 after a report, else 0.
#include "driver/input.h"
#include "driver/output.h"
#include "scanner/scanner.h"
#include "tokens.h"
#include "trace/trace.h"

#ifndef CALLS_AFTER_END
#define CALLS_AFTER_END 0
#endif

static void write_marker(int token) {
    if (token == 0) {
        output_write("[0]", 3);
        return;
    }
    output_printf("[%d %s \"%s\"%s]", token, token_names[token - first_token], scanned_text(),
                  tracing.return_flag == 0 ? " return_flag 0" : "");
}

static int scan_and_mark() {
    tracing.return_flag = 1;
    int token = scan_token();
    write_marker(token);
    return token;
}

int main() {
    input_open();
    output_open();
    while (scan_and_mark() != 0) {
    }
    for (int extra = 0; extra < CALLS_AFTER_END; ++extra)
        scan_and_mark();
    exit_process(error_count != 0 ? 2 : 0);
}
