// The entry point: the options, one parse of standard input, then the exit
// status that the error count gives (2 when anything was reported, else 0).
#include "driver/filter.h"
#include "driver/options.h"
#include "driver/output.h"

int main(int argc, char **argv) {
    parse_options(argc, argv);
    exit_process(run_filter());
}
