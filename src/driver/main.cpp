// The entry point: the options, then one parse of standard input and the exit
// status that the error count gives (2 when anything was reported, else 0),
// or the batch mode.
#include <cstdlib>
#include <unistd.h>

#include "driver/batch.h"
#include "driver/filter.h"
#include "driver/options.h"
#include "driver/output.h"

// Someone who runs vorlen with no input redirected would otherwise wait on a
// silent terminal.
static void hint_when_reading_a_terminal() {
    static constexpr char hint[] = "vorlen: reading Java source from the terminal; end it with Ctrl-D\n";
    if (isatty(0) != 0 && write(2, hint, sizeof hint - 1) < 0) {
        // A standard error that cannot take the hint changes nothing of the run.
    }
}

int main(int argc, char **argv) {
    parse_options(argc, argv);
    if (options.batch)
        return run_batch();
    hint_when_reading_a_terminal();
    exit_process(run_filter());
}
