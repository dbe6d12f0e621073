// Trace insertion: the tracing state and the operations that print the
// inserted calls. The parser runs the actions when it reduces their
// productions (five in the default grammar; the 1.1 grammar adds the scope
// marks of nested class bodies); the scanner runs the hooks inside the rules
// for `return` and `;`, and after `package`, `class` and `interface`.
#pragma once

#include "scanner/scanner.h"

// What the insertion knows of the method being read. A nested class body
// saves it at its `{` and starts as the input starts; its `}` restores it.
struct tracing_state {
    char method_name[token_limit + 1];   // identifier of the most recent method header; never cleared
    bool name_excluded;                  // method_name is the one name left untouched (toString)
    int static_flag;                     // 1: the inserted calls pass null instead of this
    int return_flag;                     // 1: the end of a method body prints a bare closing brace
};
extern tracing_state tracing;

// Parser actions.
void trace_static_modifier();
void trace_capture_name();
void trace_enter();
void trace_leave();
void trace_return_close();

// Scope marks of the 1.1 grammar. A nested class or interface body (member,
// local or anonymous) is a scope: its opening mark, reduced right after its
// `{` and before the next token is read, saves the method name and the static
// flag and starts the body as the input starts (empty name, flag clear); its
// closing mark, reduced right after its `}` and before the next token is
// read, restores both and clears the return flag. Top-level class bodies
// have no marks.
//
// `class Inner`: the simple name of a named member or local class, captured
// right after its identifier (the last identifier handed to the parser).
void trace_class_name();
// The same for a local class (one declared in a block).
void trace_local_class_name();
// `{` of the body of a named member or local class or interface.
void trace_class_open();
// `{` of the body of an anonymous class (`new T(...) {`).
void trace_anonymous_class_open();
// `}` of any nested class body.
void trace_class_close();

// Marks of the modern grammar. A body that is not traced (a constructor,
// an initializer, a lambda's block) is a scope too: its opening mark,
// reduced right after its `{`, saves the tracing state and wraps no return
// inside it; its closing mark, right after its `}`, restores the state.
// Nested class bodies inside it are traced as everywhere.
void trace_untraced_open();
void trace_untraced_close();
// `class Name` at the top level: the exact form names the class from this
// mark, right after the identifier, instead of reading the name back.
void trace_top_type_name();
// The compact source file's marks (frame_names.h): the start of the unit,
// the end of a top-level type, the end of a field or method at the top level.
void trace_unit_start();
void trace_top_type_end();
void trace_top_member();

// The scope of the innermost nested class body being read, for the
// operations that look at it: whether it is anonymous, and the simple name of
// a named one. Depth 0 is outside every nested body (trace/class_scopes.h).
int class_scope_depth();
bool class_scope_anonymous();
const char *class_scope_name();

// Scanner hooks.
void trace_return_open();
void trace_semicolon();
// Right after the keyword "package", and after "class" or "interface": the
// exact form reads the name that follows (frame_names.cpp).
void trace_package_keyword();
void trace_type_keyword();

// Chooses the form of the insertion once at start: the default one, or the
// exact one (the body in try/finally, frames named as the JVM names them,
// no return wrapped).
void trace_select(bool exact);

// Back to the state at program start (tests and the fuzzer only).
void trace_reset();
