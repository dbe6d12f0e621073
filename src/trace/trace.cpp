// Trace insertion: the five parser actions and the two scanner hooks.
//
// Every inserted text is written the moment its operation runs, straight to
// the shared output stream and not through the echo writer, so it lands
// exactly between the source bytes echoed before and after that moment and
// moves no position counter. Nothing here decides where a text lands: that
// follows from when the parser reduces and when the scanner recognises.
// A method named toString gets no text at all; the flags change all the same.
// The exact form (trace_select) differs in its texts, in the name and the
// receiver the calls pass (frame_names.cpp) and in wrapping no return.
#include "trace/trace.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "driver/output.h"
#include "trace/frame_names.h"

char method_name[token_limit + 1];
int static_flag;
int return_flag;

// True while method_name is the one excluded name; follows method_name.
static bool name_excluded;

// The texts that differ between the two forms of the insertion.
struct insertion_form {
    std::string_view enter_tail;               // after the receiver of the enter call
    std::string_view leave_head, leave_tail;   // around the leave call after the body
    bool wraps_returns;
    bool names_frames;                         // the calls pass frame_name, not method_name
};
// {Vorlen.Vorlen.enter("f", this);{ ... }Vorlen.Vorlen.leave("f", this);}
constexpr insertion_form default_form{");{", "Vorlen.Vorlen.leave(\"", ");}", true, false};
// {Vorlen.Vorlen.enter("p.A.f", this);try{ ... }finally{Vorlen.Vorlen.leave("p.A.f", this);}}
constexpr insertion_form exact_form{");try{", "finally{Vorlen.Vorlen.leave(\"", ");}}", false, true};

// Chosen once at start by trace_select.
static const insertion_form *form = &default_form;
static const char *call_name = method_name;   // the name an inserted call passes
static const int *call_static = &static_flag; // 1: it passes null
// True while return statements are wrapped: never in the exact form, and
// not while method_name is excluded; follows method_name.
static bool wrap_returns = true;

static std::string_view receiver() { return *call_static ? "null" : "this"; }

static void write_text(std::string_view text) { output_write(text.data(), text.size()); }

static char *append(char *to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// The texts around the method name and the receiver of an inserted call.
constexpr std::string_view enter_head = "Vorlen.Vorlen.enter(\"";
constexpr std::string_view return_head = "{Vorlen.Vorlen.leave(\"", return_tail = ");";
constexpr std::string_view name_end = "\", ";
constexpr std::size_t receiver_room = 4;   // "this" or "null"
// Room for any head and tail, with some to spare.
constexpr std::size_t call_frame_room = 32;
static_assert(std::max({enter_head.size(), default_form.leave_head.size(), exact_form.leave_head.size(),
                        return_head.size()}) <= call_frame_room &&
                  std::max({default_form.enter_tail.size(), exact_form.enter_tail.size(),
                            default_form.leave_tail.size(), exact_form.leave_tail.size(), return_tail.size()}) +
                          name_end.size() + receiver_room <= call_frame_room,
              "an inserted call fits its buffer");
static_assert(frame_name_room >= sizeof method_name, "frame_name holds any method name");

// Writes head, the method name, "\", ", the receiver and tail in one piece:
// every inserted call has that shape.
static void write_call(std::string_view head, std::string_view tail) {
    char text[frame_name_room + 2 * call_frame_room];
    char *end = append(text, head);
    end = append(end, call_name);
    end = append(end, name_end);
    end = append(end, receiver());
    end = append(end, tail);
    output_write(text, static_cast<std::size_t>(end - text));
}

void trace_static_modifier() {
    static_flag = 1;
    member_static = 1;
}

// The parser reduces a method-name mark with the "(" held; the token handed
// over just before it was the method's identifier.
void trace_capture_name() {
    copy_last_identifier(method_name);
    name_excluded = std::strcmp(method_name, "toString") == 0;
    wrap_returns = form->wraps_returns && !name_excluded;
    if (form->names_frames)
        name_frame();
}

void trace_enter() {
    if (!name_excluded)
        write_call(enter_head, form->enter_tail);
    return_flag = 0;
}

void trace_leave() {
    if (!name_excluded) {
        if (return_flag && wrap_returns)
            write_text("}");
        else
            write_call(form->leave_head, form->leave_tail);
    }
    static_flag = 0;
}

void trace_return_close() {
    return_flag = 1;
    if (wrap_returns)
        write_text("}");
}

void trace_return_open() {
    if (wrap_returns)
        write_call(return_head, return_tail);
}

void trace_semicolon() {
    return_flag = 0;
    member_static = 0;
}

void trace_select(bool exact) {
    form = exact ? &exact_form : &default_form;
    call_name = exact ? frame_name : method_name;
    call_static = exact ? &frame_static : &static_flag;
    wrap_returns = form->wraps_returns && !name_excluded;
    frame_names_select(exact);
}

void trace_reset() {
    method_name[0] = '\0';
    name_excluded = false;
    static_flag = 0;
    return_flag = 0;
    trace_select(false);
    frame_names_reset();
}
