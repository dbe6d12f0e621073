"""What the instrumenter's output must be, for any input, up to the inserted texts.

check(input_bytes, output_bytes, status) returns None when the output is a
faithful echo of the input, else a sentence saying what is wrong.

The input is first read as the program reads it: cut at the first byte 26,
then every CR LF pair read as one LF. The output is read back the other way:
every CR LF written is one LF. What remains of the output must then split into

  - source bytes that, in order, are exactly the input read so far, less the
    bytes reported as unexpected and NUL bytes (a NUL is never echoed: inside
    a block comment it ends the comment, elsewhere it ends the input);
  - inserted texts, each where the program can write it:
      enter text "Vorlen.Vorlen.enter(\"NAME\", this);{"  right after a source "{"
      leave text "Vorlen.Vorlen.leave(\"NAME\", this);}"  right after a source "}",
                                                  or right before a syntax error
      bare "}"                                    where the leave text can stand
      return-leave "{Vorlen.Vorlen.leave(\"NAME\", this);"  right before a source "return"
      return close "}"                            right after a source ";"
    (each also with null in place of this);
  - diagnostics "L(C): MESSAGE, \"TEXT\" unexpected\n" at the line and column
    just after the last echoed byte: an unexpected character (the next input
    byte, which is dropped), or a syntax error or stack overflow quoting the
    token echoed last (or nothing at end of input), after which nothing follows;
  - the limit message "Input string too long, limit 512\n" as the very last
    text, where 512 more characters without a NUL were there to be read.

A bare "}" is the same byte as a source "}", so the split is searched for
with backtracking over the places where both readings fit.

Also: the status is 1 after the limit message, else 2 when anything was
reported, else 0; and for an accepted input whose braces are balanced, the
output's braces are balanced.

The exact form (vorlen --exact, check(..., exact=True)) has two inserted
texts and no other: the enter text "Vorlen.Vorlen.enter(\"NAME\", this);try{"
right after a source "{" and the leave text
"finally{Vorlen.Vorlen.leave(\"NAME\", this);}}" where the default leave text
can stand (NAME is a frame name: dots and $ too); nothing around a return,
and no bare "}".
"""

import bisect
import collections
import re

LIMIT = 512
LIMIT_MESSAGE = b"Input string too long, limit 512\n"
MESSAGE_END = b'" unexpected\n'

# From the "(" after the line number; the line number is found by going back.
DIAGNOSTIC = re.compile(
    rb"\((\d+)\): (syntax error|yacc stack overflow|"
    rb"Unexpected character '(.)'\((-?\d+)\) found in input), \"", re.S)
NAME = rb'"[A-Za-z0-9_$]*", (?:this|null)\);'
ENTER = re.compile(rb"Vorlen\.Vorlen\.enter\(" + NAME + rb"\{")
LEAVE = re.compile(rb"Vorlen\.Vorlen\.leave\(" + NAME + rb"\}")
RETURN_OPEN = re.compile(rb"\{Vorlen\.Vorlen\.leave\(" + NAME + rb"(?=return)")
FRAME_NAME = rb'"[A-Za-z0-9_$.]*", (?:this|null)\);'
EXACT_ENTER = re.compile(rb"Vorlen\.Vorlen\.enter\(" + FRAME_NAME + rb"try\{")
EXACT_LEAVE = re.compile(rb"finally\{Vorlen\.Vorlen\.leave\(" + FRAME_NAME + rb"\}\}")

# What the last piece of output was: a source byte (its value), or one of these.
INSERTED = -1
DIAGNOSED = -2

# A point of the search. p and q: positions in the output and the input;
# previous: what came last; line and column: the echo's counters; reports:
# diagnostics so far (-1 once a syntax error ended the run); in_body: an
# enter text stands without its leave text; returned: a return close since
# that enter text; in_return: a return-leave text stands without its close.
State = collections.namedtuple("State", "p q previous line column reports in_body returned in_return")
START = State(0, 0, DIAGNOSED, 1, 0, 0, False, False, False)


def read_as_text(data):
    """The bytes the program reads from a file or a pipe."""
    mark = data.find(b"\x1a")
    if mark >= 0:
        data = data[:mark]
    return data.replace(b"\r\n", b"\n")


def balanced(text):
    depth = 0
    for match in re.finditer(rb"[{}]", text):
        depth += 1 if match.group() == b"{" else -1
        if depth < 0:
            return False
    return depth == 0


def diagnostic_starts(out):
    """Every place a diagnostic may begin: {start: (line, match)}.

    A line number in front of "(" may be any tail of the digits there, since
    the echoed source before a message may end in digits itself."""
    starts = {}
    for match in re.finditer(rb"(?=" + DIAGNOSTIC.pattern + rb")", out, re.S):
        match = DIAGNOSTIC.match(out, match.start())
        digits_start = match.start()
        while digits_start > 0 and out[digits_start - 1] in b"0123456789":
            digits_start -= 1
        for start in range(digits_start, match.start()):
            if out[start] != ord("0"):
                starts[start] = (int(out[start:match.start()]), match)
    return starts


def common_prefix(a, i, b, j, n):
    """Length of the common prefix of a[i:i+n] and b[j:j+n]."""
    if a[i:i + n] == b[j:j + n]:
        return n
    low, high = 0, n          # a[i:i+low] == b[j:j+low], and not so for high
    while high - low > 1:
        middle = (low + high) // 2
        if a[i:i + middle] == b[j:j + middle]:
            low = middle
        else:
            high = middle
    return low


class Split:
    """The search for a split of one output against one input."""

    def __init__(self, text, out, status, exact):
        self.text = text
        self.out = out
        self.status = status
        self.diagnostics = diagnostic_starts(out)
        self.enters = {m.start(): m.end() for m in (EXACT_ENTER if exact else ENTER).finditer(out)}
        self.leaves = {m.start(): m.end() for m in (EXACT_LEAVE if exact else LEAVE).finditer(out)}
        # Without return texts no return close is ever read, so no bare "}" either.
        self.return_opens = {} if exact else {m.start(): m.end() for m in RETURN_OPEN.finditer(out)}
        self.limit_at = len(out) - len(LIMIT_MESSAGE) if out.endswith(LIMIT_MESSAGE) else -1
        special = set(self.diagnostics) | set(self.enters) | set(self.leaves) | set(self.return_opens)
        special |= {m.start() for m in re.finditer(rb"\}", out)}
        if self.limit_at >= 0:
            special.add(self.limit_at)
        self.special = sorted(special)
        self.reason = "no split of the output fits the input"
        self.accepted_end = None

    def fail(self, reason):
        """Notes why this branch of the search fails; it has no successors."""
        self.reason = reason
        return []

    def run(self):
        stack = [START]
        seen = set()
        while stack:
            state = stack.pop()
            if state in seen:
                continue
            seen.add(state)
            outcome = self.step(state)
            if outcome is True:
                return None
            stack.extend(reversed(outcome))
        return self.reason

    def step(self, state):
        """True when the state completes a split, else the states that follow it."""
        p, out = state.p, self.out
        if p == len(out):
            return self.finish(state)
        index = bisect.bisect_left(self.special, p)
        following = self.special[index] if index < len(self.special) else len(out)
        if following > p:
            return self.source_run(state, following)
        moves = []
        if p in self.diagnostics:
            moves += self.diagnostic(state)
        if p == self.limit_at and self.limit(state.q):
            return True
        moves += self.inserted_texts(state)
        q = self.skip_nuls(state.q)
        if q < len(self.text) and self.text[q] == out[p]:
            moves.append(self.advance(state, p + 1, q + 1))
        moves += self.inserted_braces(state)
        if not moves:
            return self.fail("output byte %d (%r) fits neither the input byte %d (%r) nor an inserted text"
                             % (p, out[p:p + 20], state.q, self.text[state.q:state.q + 20]))
        return moves

    def inserted_texts(self, state):
        p = state.p
        moves = []
        if p in self.enters and state.previous == ord("{") and not state.in_body:
            moves.append(state._replace(p=self.enters[p], previous=INSERTED, in_body=True, returned=False))
        if p in self.return_opens and self.text.startswith(b"return", self.skip_nuls(state.q)):
            moves.append(state._replace(p=self.return_opens[p], previous=INSERTED, in_return=True))
        if p in self.leaves and self.body_may_end(state, self.leaves[p]):
            moves.append(state._replace(p=self.leaves[p], previous=INSERTED, in_body=False))
        return moves

    def inserted_braces(self, state):
        """A "}" read as a return close or a bare closing brace; tried after the source reading."""
        p = state.p
        if self.out[p] != ord("}"):
            return []
        moves = []
        if state.previous == ord(";") and state.in_return:
            moves.append(state._replace(p=p + 1, previous=INSERTED, in_return=False, returned=True))
        if state.returned and self.body_may_end(state, p + 1):
            moves.append(state._replace(p=p + 1, previous=INSERTED, in_body=False))
        return moves

    def body_may_end(self, state, after):
        """The end of a body in braces: right after its "}", or before a syntax error."""
        return state.in_body and (state.previous == ord("}") or self.syntax_error_at(after))

    def skip_nuls(self, q):
        while q < len(self.text) and self.text[q] == 0:
            q += 1
        return q

    def syntax_error_at(self, p):
        found = self.diagnostics.get(p)
        return found is not None and found[1].group(3) is None

    def advance(self, state, p_end, q_end):
        """The state after out[state.p:p_end] was echoed as source, reaching input q_end."""
        run = self.out[state.p:p_end]
        line, column = state.line, state.column
        newlines = run.count(b"\n")
        if newlines:
            line += newlines
            column = len(run) - run.rfind(b"\n") - 1
        else:
            column += len(run)
        return state._replace(p=p_end, q=q_end, previous=run[-1], line=line, column=column)

    def source_run(self, state, end):
        p, q = state.p, state.q
        out, text = self.out, self.text
        at = p
        while at < end:
            k = common_prefix(out, at, text, q, end - at)
            at += k
            q += k
            if at == end:
                break
            if q < len(text) and text[q] == 0:
                q += 1
                continue
            return self.fail("output byte %d (%r) differs from input byte %d (%r)"
                             % (at, out[at:at + 20], q, text[q:q + 20]))
        return [self.advance(state, end, q)]

    def diagnostic(self, state):
        q = state.q
        found_line, match = self.diagnostics[state.p]
        if found_line != state.line or int(match.group(1)) != state.column:
            return []
        if match.group(3) is not None:
            return self.unexpected_character(state, match)
        if not self.out.endswith(MESSAGE_END) or len(self.out) - len(MESSAGE_END) < match.end():
            return []
        quoted = self.out[match.end():len(self.out) - len(MESSAGE_END)]
        if len(quoted) > LIMIT or not self.text[:q].endswith(quoted):
            return []
        if quoted == b"" and not self.at_input_end(q):
            return []
        if self.status != 2:
            self.fail("a syntax error or stack overflow ends with status %d" % self.status)
            return []
        return [state._replace(p=len(self.out), previous=DIAGNOSED, reports=-1)]

    def unexpected_character(self, state, match):
        q = state.q
        byte = match.group(3)
        value = byte[0] - 256 if byte[0] > 127 else byte[0]
        tail = byte + MESSAGE_END
        if int(match.group(4)) != value or self.out[match.end():match.end() + len(tail)] != tail:
            return []
        q = self.skip_nuls(q)
        if q >= len(self.text) or self.text[q:q + 1] != byte:
            return []
        return [state._replace(p=match.end() + len(tail), q=q + 1, previous=DIAGNOSED, reports=state.reports + 1)]

    def at_input_end(self, q):
        return q == len(self.text) or self.text[q] == 0

    def limit(self, q):
        if self.status != 1:
            return self.fail("the limit message ends with status %d" % self.status)
        if q < len(self.text) and self.text[q] == 0:
            q += 1    # the NUL that ended a block comment
        attempt = self.text[q:q + LIMIT]
        if len(attempt) < LIMIT or 0 in attempt:
            return self.fail("the limit message, but no %d characters to read at input byte %d" % (LIMIT, q))
        self.accepted_end = None
        return True

    def finish(self, state):
        q, reports = state.q, state.reports
        if reports < 0:
            self.accepted_end = None
            return True       # ended with a syntax error, already checked
        if not self.at_input_end(q):
            return self.fail("the output ends but the input goes on at byte %d (%r)" % (q, self.text[q:q + 20]))
        if state.in_body or state.in_return:
            return self.fail("the input was accepted with an inserted text still unclosed")
        expected = 2 if reports else 0
        if self.status != expected:
            return self.fail("status %d after %d reports, expected %d" % (self.status, reports, expected))
        self.accepted_end = q
        return True


def check(data, out, status, exact=False):
    if status not in (0, 1, 2):
        return "exit status %d" % status
    if b"\x00" in out:
        return "a NUL byte in the output"
    if out.count(b"\n") != out.count(b"\r\n"):
        return "an LF written without its CR"
    logical = out.replace(b"\r\n", b"\n")
    text = read_as_text(data)
    split = Split(text, logical, status, exact)
    reason = split.run()
    if reason is not None:
        return reason
    if split.accepted_end is not None:
        if balanced(text[:split.accepted_end]) and not balanced(logical):
            return "the input's braces are balanced, the output's are not"
    return None
