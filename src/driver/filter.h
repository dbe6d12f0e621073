// One run of the instrumenter over standard input.
#pragma once

// Opens the streams and parses the whole input; returns the exit status that
// the error count gives (2 when anything was reported, else 0). The limit exit
// of the scanner does not return here.
int run_filter();

// Test hook: with `ahead` above 0 the parse peeks that many tokens before
// each fetch and takes its tokens from the scanner's queue (parse_peeking);
// 0 goes back to the plain parse. Not reset by reset_process_state.
void filter_peek_ahead(int ahead);

// The batch mode: the name of the file the next runs read, or nullptr (the
// exact form names a compact source file's class for it). Kept until changed.
void filter_source_name(const char *name);
