// The scanner automaton as code.
//
// make_scanner writes every state of the minimised automaton as a label in
// scanner_code::run_states (the generated scanner_automaton.h), its moves as
// tests on the byte (a switch on it where a state has many), so a step costs
// a compare and a jump rather than a chain of dependent table loads. A state
// that loops on itself over a wide set of bytes skips the whole run at once
// (byte_runs.h). A test proves the code equal to the construction, state by
// state and byte by byte.
//
// The generated header gives, in namespace scanner_code:
//   match(at, stop, noted)         one attempt from the start state;
//   run(state, at, stop, noted)    the same from any state but the dead one,
//                                  to go on after a refill;
//   echo_run(at, stop)             the first byte from `at` (or `stop`) that
//                                  is not, by itself, a whole match of a rule
//                                  that only echoes: it skips a run of blanks.
// Each runs over [at, stop) for as long as the automaton has a move, noting
// matches on the way, and may read up to 15 bytes past `stop` (never using
// them), so those must be readable.
#pragma once

// Where a run stopped: at `stop`, or at the first byte the state has no move
// on (the byte that shows where the text ends; it is not moved over).
struct scanner_stop {
    const unsigned char *at;
    int state;
    // The rule the state accepts when the run ended there (at a byte without
    // a move, or in a state without moves), else 0: the run reached `stop`
    // in a state with moves, or ended in one that accepts nothing.
    int rule;
};

// The longest match seen on the way, noted by the accepting states that have
// a move into a state that accepts nothing (after "1", on the way to "1e+"):
// if the run ends in such a state, the match ends here. match() sets rule to
// 0 at the start of an attempt.
struct scanner_noted {
    int rule;
    const unsigned char *end;
};
