// The limit exit longjmps back to run_guarded; the frames it skips (parse,
// scan_token, yylook, exit_process) hold nothing with a destructor.
#include "driver/memory_run.h"

#include <csetjmp>

#include "driver/diagnostics.h"
#include "driver/notes.h"
#include "driver/test_hooks.h"

namespace {

std::string *captured;
std::jmp_buf limit_exit;
volatile int exit_status = 0;

void capture(const char *bytes, std::size_t length) { captured->append(bytes, length); }

[[noreturn]] void exit_to_caller(int status) {
    exit_status = status;
    std::longjmp(limit_exit, 1);
}

// The run itself, in a frame of its own that holds no object, for setjmp.
int run_guarded() {
    if (setjmp(limit_exit) != 0)
        return exit_status;
    int status = run_filter();
    output_flush();
    return status;
}

}  // namespace

int run_in_memory(const unsigned char *data, std::size_t size, std::size_t read_size, std::string &output,
                  std::string *reports) {
    output.clear();
    captured = &output;
    reset_process_state();
    input_from_memory(data, size, read_size);
    output_to_memory(capture);
    set_exit_handler(exit_to_caller);
    if (reports != nullptr) {
        channel_to_reply();
        channel_set_note_finder(dialect_note);
    }
    int status = run_guarded();
    if (reports != nullptr) {
        channel_end_reply();
        reports->assign(channel_reply_text(), channel_reply_length());
    }
    reset_process_state();
    return status;
}
