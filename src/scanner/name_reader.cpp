// The name reader: a name read back from the input the scanner has passed.
//
// A hook starts the reader right after the keyword in front of a name
// ("package", "class"). The scanner goes on as always; when the name is
// wanted, the reader runs the same automaton over the bytes between its
// start and the end of what has been handed over to the parser (tokens
// peeked for a trial parse are not yet), which the scanner has already split into matches,
// so it finds the same matches: blanks, comments and unexpected characters
// are passed over, identifiers and dots are collected, any other token ends
// the name. The block moves only in scanner_refill, which lets the reader
// read what the block still holds first; a block comment may span the move,
// so being inside one is the only thing carried across it.
#include <cstring>
#include <iterator>

#include "dialect_scanners.h"  // generated: every dialect's scanner_machine and tokens
#include "driver/input.h"
#include "driver/options.h"
#include "scanner/scanner.h"
#include "scanner/tables.h"

namespace {

using matcher = const rule_action *(*)(const unsigned char *, const unsigned char *, const unsigned char *&);

// By dialect_id, in the order of src/dialects.txt.
#define VORLEN_MATCHER(id, name) match_at<id::scanner_machine>,
constexpr matcher matchers[] = {match_at<scanner_machine>, VORLEN_OTHER_DIALECTS(VORLEN_MATCHER)};
#undef VORLEN_MATCHER
static_assert(std::size(matchers) == dialect_count);

matcher match = match_at<scanner_machine>;   // chosen at start

// reader state
bool started = false;                 // between start and take
bool done = false;                    // the token after the name has been passed
bool in_comment = false;              // inside a block comment, after its "/*"
bool after_star = false;              // ... and the byte before was '*'
const unsigned char *read_to;         // where reading goes on
char name[name_reader_room];
int name_length = 0;

void append(const unsigned char *text, std::size_t length) {
    std::size_t room = sizeof name - 1 - static_cast<std::size_t>(name_length);
    if (length > room) length = room;
    std::memcpy(name + name_length, text, length);
    name_length += static_cast<int>(length);
}

// Passes over the rest of a block comment in [at, stop), as block_comment
// does: "*/" or a NUL ends it. Returns where reading goes on.
const unsigned char *pass_comment(const unsigned char *at, const unsigned char *stop) {
    for (; at < stop; ++at) {
        unsigned char byte = *at;
        if (byte == 0 || (after_star && byte == '/')) {
            in_comment = false;
            return at + 1;
        }
        after_star = byte == '*';
    }
    return stop;
}

// One match at `at`: collected, passed over, or the end of the name.
const unsigned char *read_match(const unsigned char *at, const unsigned char *stop) {
    const unsigned char *end;
    const rule_action *action = match(at, stop, end);
    if (!action) {  // a NUL: the end of the input for the parser
        done = true;
        return at;
    }
    switch (action->kind) {
    case rule_kind::token:
        if (action->token == TK_IDENTIFIER || action->token == TK_DOT)
            append(at, static_cast<std::size_t>(end - at));
        else
            done = true;
        break;
    case rule_kind::comment:
        in_comment = true;
        after_star = false;
        break;
    case rule_kind::echo:
    case rule_kind::unexpected:
        break;
    }
    return end;
}

// Reads the matches in [read_to, stop), which the scanner has passed.
void read_up_to(const unsigned char *stop) {
    while (started && !done && read_to < stop)
        read_to = in_comment ? pass_comment(read_to, stop) : read_match(read_to, stop);
}

}  // namespace

void name_reader_select(dialect_id dialect) { match = matchers[static_cast<int>(dialect)]; }

void name_reader_start() {
    started = true;
    done = in_comment = after_star = false;
    read_to = scanner_handed_to();
    name_length = 0;
}

const char *name_reader_take() {
    read_up_to(scanner_handed_to());
    started = false;
    name[name_length] = '\0';
    return name;
}

void name_reader_before_refill() { read_up_to(scanner_handed_to()); }

void name_reader_after_refill() { read_to = scanner_handed_to(); }

void name_reader_reset() {
    match = match_at<scanner_machine>;
    started = done = in_comment = after_star = false;
    name_length = 0;
    name[0] = '\0';
}
