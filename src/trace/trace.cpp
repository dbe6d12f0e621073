// Trace insertion: the parser actions and the scanner hooks.
//
// Every inserted text is written the moment its operation runs, straight to
// the shared output stream and not through the echo writer, so it lands
// exactly between the source bytes echoed before and after that moment and
// moves no position counter. Nothing here decides where a text lands: that
// follows from when the parser reduces and when the scanner recognises.
// A method named toString gets no text at all; the flags change all the same.
// The exact form (trace_select) differs in its texts, in the name and the
// receiver the calls pass (frame_names.cpp) and in wrapping no return.
// The nested class bodies of 1.1 are scopes (trace/class_scopes.h): a stack
// of what each saved, growing as the parser's state stack does.
#include "trace/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "driver/output.h"
#include "trace/class_scopes.h"
#include "trace/frame_names.h"

tracing_state tracing;
static_assert(sizeof tracing.method_name == token_limit + 1, "a method name is one match");

// Room for any head or tail of an inserted call. Each is kept in a block of
// that size and copied as one piece of that size, which costs the same for
// every text of either form.
constexpr std::size_t call_frame_room = 32;

struct call_text {
    char bytes[call_frame_room];
    std::size_t size;
};

constexpr call_text text_of(std::string_view text) {
    call_text block{};
    for (std::size_t i = 0; i < text.size(); ++i) block.bytes[i] = text[i];
    block.size = text.size();
    return block;
}

// The texts around the method name and the receiver of an inserted call.
constexpr call_text enter_head = text_of("Vorlen.Vorlen.enter(\"");
constexpr call_text return_head = text_of("{Vorlen.Vorlen.leave(\""), return_tail = text_of(");");
constexpr std::string_view name_end = "\", ";

// The texts that differ between the two forms of the insertion.
struct insertion_form {
    call_text enter_tail;               // after the receiver of the enter call
    call_text leave_head, leave_tail;   // around the leave call after the body
    bool wraps_returns;
    bool names_frames;                  // the calls pass frame_name, not method_name
};
// {Vorlen.Vorlen.enter("f", this);{ ... }Vorlen.Vorlen.leave("f", this);}
constexpr insertion_form default_form{text_of(");{"), text_of("Vorlen.Vorlen.leave(\""), text_of(");}"), true, false};
// {Vorlen.Vorlen.enter("p.A.f", this);try{ ... }finally{Vorlen.Vorlen.leave("p.A.f", this);}}
constexpr insertion_form exact_form{text_of(");try{"), text_of("finally{Vorlen.Vorlen.leave(\""), text_of(");}}"),
                                    false, true};
static_assert(text_of("finally{Vorlen.Vorlen.leave(\"").size < call_frame_room, "every text fits its block");

// Chosen once at start by trace_select.
static const insertion_form *form = &default_form;
static const char *call_name = tracing.method_name;   // the name an inserted call passes
static const int *call_static = &tracing.static_flag; // 1: it passes null
// True while return statements are wrapped: never in the exact form, and
// not while the method is excluded; follows tracing.name_excluded.
static bool wrap_returns = true;

// The one way name_excluded changes, so that wrap_returns follows it and the form.
static void set_name_excluded(bool excluded) {
    tracing.name_excluded = excluded;
    wrap_returns = form->wraps_returns && !excluded;
}

static std::string_view receiver() { return *call_static ? "null" : "this"; }

static void write_text(std::string_view text) { output_write(text.data(), text.size()); }

static char *append(char *to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

static char *append(char *to, const call_text &text) {
    std::memcpy(to, text.bytes, call_frame_room);
    return to + text.size;
}

static_assert(frame_name_room >= sizeof tracing.method_name, "frame_name holds any method name");

// Writes head, the method name, "\", ", the receiver and tail in one piece:
// every inserted call has that shape. The tail's block may reach past the
// call's end; the buffer has room for that.
static void write_call(const call_text &head, const call_text &tail) {
    char text[call_frame_room + frame_name_room + name_end.size() + 4 + call_frame_room];
    char *end = append(text, head);
    end = append(end, call_name);
    end = append(end, name_end);
    end = append(end, receiver());
    end = append(end, tail);
    output_write(text, static_cast<std::size_t>(end - text));
}

// The actions stay out of line: inlined into the parser's loop they cost
// it more on every token than a call costs on every action.
[[gnu::noinline]] void trace_static_modifier() {
    tracing.static_flag = 1;
    member_static = 1;
}

// The parser reduces a method-name mark with the "(" held; the token handed
// over just before it was the method's identifier.
[[gnu::noinline]] void trace_capture_name() {
    copy_last_identifier(tracing.method_name, sizeof tracing.method_name);
    set_name_excluded(std::strcmp(tracing.method_name, "toString") == 0);
    if (form->names_frames)
        name_frame();
}

[[gnu::noinline]] void trace_enter() {
    if (!tracing.name_excluded)
        write_call(enter_head, form->enter_tail);
    tracing.return_flag = 0;
}

[[gnu::noinline]] void trace_leave() {
    if (!tracing.name_excluded) {
        if (tracing.return_flag && wrap_returns)
            write_text("}");
        else
            write_call(form->leave_head, form->leave_tail);
    }
    tracing.static_flag = 0;
}

[[gnu::noinline]] void trace_return_close() {
    tracing.return_flag = 1;
    if (wrap_returns)
        write_text("}");
}

void trace_return_open() {
    if (wrap_returns)
        write_call(return_head, return_tail);
}

void trace_semicolon() {
    tracing.return_flag = 0;
    member_static = 0;
}

void trace_select(bool exact) {
    form = exact ? &exact_form : &default_form;
    call_name = exact ? frame_name : tracing.method_name;
    call_static = exact ? &frame_static : &tracing.static_flag;
    set_name_excluded(tracing.name_excluded);
    frame_names_select(exact);
}

constexpr int initial_scope_capacity = 16;

// scope state: record 0 is the top-level class, 1..scope_depth the nested bodies
static class_scope initial_scopes[initial_scope_capacity];   // used until the first growth
static class_scope *scopes = initial_scopes;
static int scope_capacity = initial_scope_capacity;
static int scope_depth;
static char captured_class_name[sizeof tracing.method_name];   // the last `class Name`, for the next named body

// Doubles the scope stack: the first time into fresh storage, later by
// reallocation. Without memory the run cannot go on truthfully: it is
// reported as the parser reports a stack it cannot grow, and ends with the
// error status.
[[gnu::noinline, gnu::cold]] static void grow_scopes() {
    std::size_t bytes = static_cast<std::size_t>(scope_capacity) * 2 * sizeof(class_scope);
    class_scope *grown = scopes == initial_scopes ? static_cast<class_scope *>(std::malloc(bytes))
                                                  : static_cast<class_scope *>(std::realloc(scopes, bytes));
    if (!grown) {
        report_unexpected("yacc stack overflow", report_kind::stack_overflow);
        exit_process(2);
    }
    if (scopes == initial_scopes)
        std::memcpy(grown, initial_scopes, sizeof initial_scopes);
    scopes = grown;
    scope_capacity *= 2;
}

int class_scope_depth() { return scope_depth; }

class_scope &class_scope_at(int depth) { return scopes[depth]; }

class_scope &push_class_scope(bool anonymous, const char *simple_name) {
    if (scope_depth + 1 == scope_capacity)
        grow_scopes();
    class_scope &scope = scopes[++scope_depth];
    scope.anonymous = anonymous;
    std::strcpy(scope.simple_name, anonymous ? "" : simple_name);
    return scope;
}

void pop_class_scope() { --scope_depth; }

void class_scopes_reset() {
    if (scopes != initial_scopes)
        std::free(scopes);
    scopes = initial_scopes;
    scope_capacity = initial_scope_capacity;
    scope_depth = 0;
    scopes[0] = class_scope{};
}

// The body starts as the input starts: no method name, no static flag.
static void open_scope(bool anonymous) {
    if (form->names_frames)
        frame_names_before_scope();
    class_scope &scope = push_class_scope(anonymous, captured_class_name);
    scope.saved_tracing = tracing;
    tracing.method_name[0] = '\0';
    tracing.static_flag = 0;
    set_name_excluded(false);
    if (form->names_frames)
        frame_names_open_scope(scope);
}

void trace_class_name() {
    copy_last_identifier(captured_class_name, sizeof captured_class_name);
    frame_names_class_name(false);
}

void trace_local_class_name() {
    copy_last_identifier(captured_class_name, sizeof captured_class_name);
    frame_names_class_name(true);
}

void trace_class_open() { open_scope(false); }

void trace_anonymous_class_open() { open_scope(true); }

// The body's `}` closes a statement that is not a return.
void trace_class_close() {
    const class_scope &scope = scopes[scope_depth];
    if (form->names_frames)
        frame_names_close_scope(scope);
    tracing = scope.saved_tracing;
    tracing.return_flag = 0;
    set_name_excluded(tracing.name_excluded);
    pop_class_scope();
}

// The untraced bodies open, innermost last; their storage is kept for the next.
static std::vector<tracing_state> untraced_saves;

void trace_untraced_open() {
    untraced_saves.push_back(tracing);
    set_name_excluded(true);
}

void trace_untraced_close() {
    tracing = untraced_saves.back();
    untraced_saves.pop_back();
    set_name_excluded(tracing.name_excluded);
}

void trace_top_type_name() { frame_names_top_type_name(); }

void trace_unit_start() { frame_names_unit_start(); }

void trace_top_type_end() { frame_names_top_type_end(); }

void trace_top_member() { frame_names_top_member(); }

bool class_scope_anonymous() { return scope_depth > 0 && scopes[scope_depth].anonymous; }
const char *class_scope_name() { return scopes[scope_depth].simple_name; }

void trace_reset() {
    tracing = tracing_state{};
    untraced_saves.clear();
    class_scopes_reset();
    captured_class_name[0] = '\0';
    trace_select(false);
    frame_names_reset();
}
