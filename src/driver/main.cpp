// The entry point: one parse of standard input, then the exit status that the
// error count gives (2 when anything was reported, else 0). Arguments are ignored.
#include "driver/input.h"
#include "driver/output.h"
#include "parser/parser.h"

int main() {
    input_open();
    output_open();
    parse();
    exit_process(error_count != 0 ? 2 : 0);
}
