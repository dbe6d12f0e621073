// One run of the instrumenter over standard input.
#pragma once

// Opens the streams and parses the whole input; returns the exit status that
// the error count gives (2 when anything was reported, else 0). The limit exit
// of the scanner does not return here.
int run_filter();
