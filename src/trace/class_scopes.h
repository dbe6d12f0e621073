// The class bodies open around the point being read: one record per body,
// shared by the insertion (trace.cpp) and the exact form's frame names
// (frame_names.cpp), pushed at a nested body's `{` and popped at its `}`.
//
// Record 0 stands for the top-level class and is never popped; record d is
// the nested body at depth d. A body's `{` saves into its record what its
// `}` gives back, so the state outside it is restored whatever the body did.
#pragma once

#include "trace/frame_names.h"
#include "trace/trace.h"

struct class_scope {
    // What the body is.
    bool anonymous;
    char simple_name[sizeof tracing.method_name];   // "" for an anonymous body and for record 0
    char binary_name[class_name_room];              // the exact form's name of the class
    int anonymous_classes;                          // anonymous bodies numbered so far directly inside it

    // What its `{` saved, for its `}`.
    tracing_state saved_tracing;
    char saved_frame_name[frame_name_room];   // the exact form only
    int saved_frame_static;
};

// The number of nested bodies open (0 outside all of them).
int class_scope_depth();
// The record at `depth`, 0 to class_scope_depth().
class_scope &class_scope_at(int depth);
// Opens a record for a new innermost body and returns it; only its kind and
// name are set. Without memory for it the run is reported and ends.
class_scope &push_class_scope(bool anonymous, const char *simple_name);
// Closes the innermost body's record.
void pop_class_scope();
// Back to record 0 alone, cleared (a grown stack is freed).
void class_scopes_reset();
