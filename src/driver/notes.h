// The notes of the diagnostics channel: the known limits of the dialect that
// a report shows, told by the token, the input around it and the parse.
#pragma once

#include "driver/diagnostics.h"

// The note for the report being made under the dialect of `options`, or
// nullptr. Called at report time only, by the channel (a note_finder).
const char *dialect_note(report_kind kind);
