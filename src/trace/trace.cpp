// Trace insertion: the five parser actions and the two scanner hooks.
//
// Every inserted text is written the moment its operation runs, straight to
// the shared output stream and not through the echo writer, so it lands
// exactly between the source bytes echoed before and after that moment and
// moves no position counter. Nothing here decides where a text lands: that
// follows from when the parser reduces and when the scanner recognises.
// A method named toString gets no text at all; the flags change all the same.
#include "trace/trace.h"

#include <cstring>

#include "driver/output.h"

char method_name[token_limit + 1];
int static_flag;
int return_flag;

// True while method_name is the one excluded name; follows method_name.
static bool name_excluded;

static const char *receiver() { return static_flag ? "null" : "this"; }

void trace_static_modifier() { static_flag = 1; }

// The parser reduces a method-name mark with the "(" held; the token handed
// over just before it was the method's identifier.
void trace_capture_name() {
    std::memcpy(method_name, identifier_text, sizeof method_name);
    name_excluded = std::strcmp(method_name, "toString") == 0;
}

void trace_enter() {
    if (!name_excluded)
        output_printf("Vorlen.Vorlen.enter(\"%s\", %s);{", method_name, receiver());
    return_flag = 0;
}

void trace_leave() {
    if (!name_excluded) {
        if (return_flag)
            output_write("}", 1);
        else
            output_printf("Vorlen.Vorlen.leave(\"%s\", %s);}", method_name, receiver());
    }
    static_flag = 0;
}

void trace_return_close() {
    return_flag = 1;
    if (!name_excluded)
        output_write("}", 1);
}

void trace_return_open() {
    if (!name_excluded)
        output_printf("{Vorlen.Vorlen.leave(\"%s\", %s);", method_name, receiver());
}

void trace_semicolon() { return_flag = 0; }

void trace_reset() {
    method_name[0] = '\0';
    name_excluded = false;
    static_flag = 0;
    return_flag = 0;
}
