// The instrumenter with a parse that peeks token_queue_room tokens before
// each fetch and takes every token from the scanner's queue: compared with
// the real build over the corpora (compare_builds.py), it shows that a
// queued token is handed over with the echo, the inserted texts and the
// reports of scan_token, also where the block moves under the queue.
#include "driver/batch.h"
#include "driver/filter.h"
#include "driver/options.h"
#include "driver/output.h"
#include "scanner/scanner.h"

int main(int argc, char **argv) {
    parse_options(argc, argv);
    filter_peek_ahead(token_queue_room);
    if (options.batch)
        return run_batch();
    exit_process(run_filter());
}
