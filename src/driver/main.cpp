// The entry point: the options, then one parse of standard input and the exit
// status that the error count gives (2 when anything was reported, else 0),
// or the batch mode.
#include <cstdlib>

#include "driver/batch.h"
#include "driver/filter.h"
#include "driver/options.h"
#include "driver/output.h"

int main(int argc, char **argv) {
    parse_options(argc, argv);
    if (options.batch)
        return run_batch();
    exit_process(run_filter());
}
