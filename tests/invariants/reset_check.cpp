// reset_process_state at the edge: a run after any other run in the same
// process gives the bytes and status of a run in a fresh process.
//
// Each case runs its probe first (the process is as at program start), then
// a run that leaves state behind (a grown parser stack, a static flag and a
// method name, a held CR, the limit exit, errors), then the probe again after
// the reset. Both probe runs must agree, and with the expected output.
#include <cstdio>
#include <string>

#include "driver/memory_run.h"

namespace {

// One run of the whole filter over `input`, read `read_size` bytes at a time.
int run(const std::string &input, std::size_t read_size, std::string &output) {
    return run_in_memory(reinterpret_cast<const unsigned char *>(input.data()), input.size(), read_size, output);
}

std::string nested(int depth) {
    return "class A { int x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + "; }\n";
}

struct reset_case {
    const char *name;
    std::string before;    // leaves state behind
    std::size_t read_size; // for the run before
    std::string probe;
    std::string expected;  // the probe's output in a fresh process
    int expected_status;
};

const std::string probe = "class B { void g() { } }\n";
const std::string probe_out = "class B { void g() {Vorlen.Vorlen.enter(\"g\", this);{ }Vorlen.Vorlen.leave(\"g\", this);} }\r\n";

const reset_case cases[] = {
    {"a grown state stack (1000 parentheses)", nested(1000), 4096, probe, probe_out, 0},
    {"a static flag and a method name left set", "class A { static int n; void f(); }\n", 4096,
     "class B { A() { return; } }\n", "class B { A() { {Vorlen.Vorlen.leave(\"\", this);return;} } }\r\n", 0},
    {"a return flag left set and the run cut inside a body", "class A { int f() { return 1;", 4096, probe,
     probe_out, 0},
    {"the limit exit in the middle of an attempt", std::string(600, 'x'), 7, probe, probe_out, 0},
    {"errors counted and a line number moved", "class A {\n#\n#\n", 4096, "class B {}", "class B {}", 0},
    {"a CR held back at the end of a read", "class A { } }\rmore", 14, "class B {}", "class B {}", 0},
    {"a NUL that ended the input with bytes left", std::string("class A { }\0 class", 18), 3, probe, probe_out, 0},
    {"a toString method last", "class A { public String toString() { return s; } }", 4096,
     "class B { B() { return; } }", "class B { B() { {Vorlen.Vorlen.leave(\"\", this);return;} } }", 0},
};

}  // namespace

int main() {
    int failures = 0;
    for (const reset_case &c : cases) {
        std::string fresh, after, ignored;
        int fresh_status = run(c.probe, 4096, fresh);
        run(c.before, c.read_size, ignored);
        int after_status = run(c.probe, 4096, after);
        bool ok = fresh == c.expected && fresh_status == c.expected_status && after == fresh &&
                  after_status == fresh_status;
        if (!ok) {
            ++failures;
            std::printf("FAIL %s: fresh status %d, after status %d\n  fresh: %s\n  after: %s\n", c.name, fresh_status,
                        after_status, fresh.c_str(), after.c_str());
        }
    }
    std::printf("%zu cases, %d failed\n", sizeof cases / sizeof cases[0], failures);
    return failures ? 1 : 0;
}
