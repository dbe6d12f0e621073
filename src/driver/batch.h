// The batch mode (--batch): file after file over the socket on standard
// input, for vorlen-tree; the protocol is described in batch.cpp.
#pragma once

// Serves requests until the socket ends; returns the exit status (0). A
// malformed request or a failed reply ends the process with status 3.
int run_batch();
