// Trace insertion: the five parser actions and the two scanner hooks.
//
// Every inserted text is written the moment its operation runs, straight to
// the shared output stream and not through the echo writer, so it lands
// exactly between the source bytes echoed before and after that moment and
// moves no position counter. Nothing here decides where a text lands: that
// follows from when the parser reduces and when the scanner recognises.
// A method named toString gets no text at all; the flags change all the same.
// The nested class bodies of 1.1 are scopes: a stack of what each saved,
// growing as the parser's state stack does.
#include "trace/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/output.h"

char method_name[token_limit + 1];
int static_flag;
int return_flag;

// True while method_name is the one excluded name; follows method_name.
static bool name_excluded;

static std::string_view receiver() { return static_flag ? "null" : "this"; }

static void write_text(std::string_view text) { output_write(text.data(), text.size()); }

static char *append(char *to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// The texts around the method name and the receiver of an inserted call.
constexpr std::string_view enter_head = "Vorlen.Vorlen.enter(\"", enter_tail = ");{";
constexpr std::string_view leave_head = "Vorlen.Vorlen.leave(\"", leave_tail = ");}";
constexpr std::string_view return_head = "{Vorlen.Vorlen.leave(\"", return_tail = ");";
constexpr std::string_view name_end = "\", ";
constexpr std::size_t receiver_room = 4;   // "this" or "null"
// Room for any head and tail, with some to spare.
constexpr std::size_t call_frame_room = 32;
static_assert(std::max({enter_head.size(), leave_head.size(), return_head.size()}) <= call_frame_room &&
                  std::max({enter_tail.size(), leave_tail.size(), return_tail.size()}) + name_end.size() +
                          receiver_room <= call_frame_room,
              "an inserted call fits its buffer");

// Writes head, the method name, "\", ", the receiver and tail in one piece:
// every inserted call has that shape.
static void write_call(std::string_view head, std::string_view tail) {
    char text[sizeof method_name + 2 * call_frame_room];
    char *end = append(text, head);
    end = append(end, method_name);
    end = append(end, name_end);
    end = append(end, receiver());
    end = append(end, tail);
    output_write(text, static_cast<std::size_t>(end - text));
}

void trace_static_modifier() { static_flag = 1; }

// The parser reduces a method-name mark with the "(" held; the token handed
// over just before it was the method's identifier.
void trace_capture_name() {
    copy_last_identifier(method_name);
    name_excluded = std::strcmp(method_name, "toString") == 0;
}

void trace_enter() {
    if (!name_excluded)
        write_call(enter_head, enter_tail);
    return_flag = 0;
}

void trace_leave() {
    if (!name_excluded) {
        if (return_flag)
            write_text("}");
        else
            write_call(leave_head, leave_tail);
    }
    static_flag = 0;
}

void trace_return_close() {
    return_flag = 1;
    if (!name_excluded)
        write_text("}");
}

void trace_return_open() {
    if (!name_excluded)
        write_call(return_head, return_tail);
}

void trace_semicolon() { return_flag = 0; }

// What a nested class body saved at its `{`, and what it is.
struct class_scope {
    char saved_method_name[sizeof method_name];
    bool saved_name_excluded;
    int saved_static_flag;
    bool anonymous;
    char class_name[sizeof method_name];   // empty for an anonymous class
};

constexpr int initial_scope_capacity = 16;

// scope state
static class_scope initial_scopes[initial_scope_capacity];   // used until the first growth
static class_scope *scopes = initial_scopes;
static int scope_capacity = initial_scope_capacity;
static int scope_depth;                       // bodies open; scopes[scope_depth - 1] is the innermost
static char captured_class_name[sizeof method_name];   // the last `class Name`, for the next named body

// Doubles the scope stack: the first time into fresh storage, later by
// reallocation. Without memory the run cannot go on truthfully: it is
// reported and ends with the error status.
[[gnu::noinline, gnu::cold]] static void grow_scopes() {
    std::size_t bytes = static_cast<std::size_t>(scope_capacity) * 2 * sizeof(class_scope);
    class_scope *grown = scopes == initial_scopes ? static_cast<class_scope *>(std::malloc(bytes))
                                                  : static_cast<class_scope *>(std::realloc(scopes, bytes));
    if (!grown) {
        report_unexpected("yacc stack overflow");
        exit_process(2);
    }
    if (scopes == initial_scopes)
        std::memcpy(grown, initial_scopes, sizeof initial_scopes);
    scopes = grown;
    scope_capacity *= 2;
}

static void open_scope(bool anonymous) {
    if (scope_depth == scope_capacity)
        grow_scopes();
    class_scope &scope = scopes[scope_depth++];
    std::memcpy(scope.saved_method_name, method_name, sizeof method_name);
    scope.saved_name_excluded = name_excluded;
    scope.saved_static_flag = static_flag;
    scope.anonymous = anonymous;
    std::memcpy(scope.class_name, anonymous ? "" : captured_class_name, anonymous ? 1 : sizeof method_name);
    method_name[0] = '\0';
    name_excluded = false;
    static_flag = 0;
}

void trace_class_name() { copy_last_identifier(captured_class_name); }

void trace_class_open() { open_scope(false); }

void trace_anonymous_class_open() { open_scope(true); }

// The body's `}` closes a statement that is not a return.
void trace_class_close() {
    const class_scope &scope = scopes[--scope_depth];
    std::memcpy(method_name, scope.saved_method_name, sizeof method_name);
    name_excluded = scope.saved_name_excluded;
    static_flag = scope.saved_static_flag;
    return_flag = 0;
}

int class_scope_depth() { return scope_depth; }
bool class_scope_anonymous() { return scope_depth > 0 && scopes[scope_depth - 1].anonymous; }
const char *class_scope_name() { return scope_depth > 0 ? scopes[scope_depth - 1].class_name : ""; }

void trace_reset() {
    method_name[0] = '\0';
    name_excluded = false;
    static_flag = 0;
    return_flag = 0;
    if (scopes != initial_scopes)
        std::free(scopes);
    scopes = initial_scopes;
    scope_capacity = initial_scope_capacity;
    scope_depth = 0;
    captured_class_name[0] = '\0';
}
