// The entry point: one parse of standard input, then the exit status that the
// error count gives (2 when anything was reported, else 0). Arguments are ignored.
#include "driver/filter.h"
#include "driver/output.h"

int main() {
    exit_process(run_filter());
}
