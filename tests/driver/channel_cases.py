#!/usr/bin/env python3
"""The diagnostics channel of the instrumenter, at its edge.

usage: channel_cases.py VORLEN

Each case is an input, the options, the exact lines expected on standard
error and the exit status. Every case also runs without the options: the
output on standard output must be the same in every byte, the status the
same, and standard error empty.
"""
import subprocess
import sys

VORLEN = sys.argv[1]
CHANNEL = ["--diagnostics=stderr"]

THROWS = ("the dialect has no throws clause: --dialect=1.1 reads it; or throw unchecked exceptions, or catch a "
          "checked one and throw it again wrapped in a RuntimeException")
VOLATILE = "the dialect reads volatile as a name, not a modifier: --dialect=1.1 reads it as one; or drop it"
NESTED = ("the dialect has no nested classes: --dialect=1.1 reads them; or make it a top-level class of the same "
          "file, without public")
LOCAL = ("the dialect has no local classes: --dialect=1.1 reads them; or make it a top-level class of the same file "
         "and pass it what it needs through its constructor")
ANONYMOUS = ("the dialect has no anonymous classes: --dialect=1.1 reads them; or write a named top-level class of "
             "the same file and pass it what it needs through its constructor")
CLASS_LITERAL = ("the dialect has no class literals (Foo.class): --dialect=1.1 reads them; or call getClass() on an "
                 "instance (for an array type new String[0].getClass()), or use Class.forName")
INTERFACE_EXTENDS = ("an interface extends at most one interface: --dialect=1.1 reads more; or chain them, each "
                     "extending the next")
CLASS_MODIFIERS = ("class modifiers are one of none, final, public, public final, final public, abstract, "
                   "public abstract: --dialect=1.1 reads any; or reorder or drop the others")
FLOAT_SUFFIX = ("a float or double literal needs a point or an exponent before its suffix: --dialect=1.1 reads 2f; "
                "or write 2.0f or 100.0, not 2f or 100D")
LAST_LINE_COMMENT = ("a // comment needs a line end after it, and this one is on the last line: --dialect=1.1 reads "
                     "it; or end the file with a line end")
INSTANCEOF_ARRAY = ("instanceof takes no array type: --dialect=1.1 reads it; or test with the class of an array, as "
                    "in new String[0].getClass().isInstance(o)")
PARAMETER_BRACKETS = ("a parameter's array brackets go after its name: --dialect=1.1 reads String[] args; or write "
                      "String args[]")
ARRAY_INITIALIZER = ("no array initializer after new: --dialect=1.1 reads it; or write int a[] = {1}; instead of "
                     "new int[] {1}")
GENERICS = "the dialect has no generic types: --dialect=5 or later reads them; or use the raw type and a cast"
ANNOTATION = "the dialect has no annotations: --dialect=5 or later reads them; or remove them"
ENHANCED_FOR = "the dialect has no enhanced for: --dialect=5 or later reads it; or loop over an index"
TOO_LONG = ("a token, string literal or // comment longer than 512 bytes: --dialect=1.2 or later reads up to 128 KiB "
            "in one; or split the string with +, or break the line")
NUL_BYTE = "vorlen reads a NUL byte as the end of its input: remove it"
END_OF_INPUT = "syntax error at the end of the input"
FOLLOWS_ANNOTATION = ("this error follows from the annotation before it, whose '@' was dropped: --dialect=5 or later "
                      "reads annotations; or remove the annotation")


def error(position, text):
    return "<stdin>:%s: error: %s" % (position, text)


def syntax(position, token):
    return error(position, 'syntax error, "%s" unexpected' % token)


def note(position, text):
    return "<stdin>:%s: note: %s" % (position, text)


def early_end(position, byte, count):
    return "<stdin>:%s: warning: %s ends the input here; %d %s not read" % (
        position, byte, count, "byte after it is" if count == 1 else "bytes after it are")


def bad(position, shown, value):
    return error(position, "Unexpected character '%s'(%d) found in input, \"%s\" unexpected" % (shown, value, shown))


def method(body):
    return b"class A {\n    void f(int a[]) { " + body + b" }\n}\n"


TEN_LINES = b"class A {\n" + b"\n" * 10

# (name, extra options, input, expected standard error lines, expected status)
CASES = [
    ("an accepted file reports nothing", [], b"class A { }\n", [], 0),
    ("a syntax error stands at its token's first byte", [], b"class A {\n    int x = ;\n}\n",
     [syntax("2:13", ";")], 2),
    ("the name of --stdin-name", ["--stdin-name=src/p/A.java"], b"class A {\n    int x = ;\n}\n",
     ['src/p/A.java:2:13: error: syntax error, ";" unexpected'], 2),
    ("a line end in the name is escaped", ["--stdin-name=a\nb.java"], b"x", ['a\\nb.java:1:1: error: syntax error, "x" unexpected'], 2),
    # The three reports the old walk over the output lost.
    ("a return in a constructor before any method", [], b"class A {\n    A() { return 1 2; }\n}\n",
     [syntax("2:20", "2")], 2),
    ("a digit after the token equal to the line number's first digit", [], b"class A {\n    int x = ,1;\n}\n",
     [syntax("2:13", ",")], 2),
    ("new int[] {1, 2} on line 12", [], TEN_LINES + b"    int a[] = new int[] {1, 2};\n}\n",
     [syntax("12:25", "{"), note("12:25", ARRAY_INITIALIZER)], 2),
    ("a token over two lines stands at its start, its LF escaped", [], b"class A {\n    int x \"a\nb\";\n}\n",
     [syntax("2:11", '"a\\nb"')], 2),
    ("a token over two lines on the first line", [], b"class A { int x" + b" " * 700 + b"\"a\nb\";\n}\n",
     [syntax("1:716", '"a\\nb"')], 2),
    ("a token over two lines whose first line is no longer held stands after it", [],
     b"class A { int x" + b" " * 70000 + b"\"a\nb\";\n}\n", [syntax("2:3", '"a\\nb"')], 2),
    ("an unclosed string", [], b"class A {\n    String s = \"ab\n    cd;\n}\n",
     [bad("2:16", '"', 34), syntax("3:5", "cd")], 2),
    ("end of input stands after the last byte", [], b"class A {\n  ", [error("2:3", END_OF_INPUT)], 2),
    ("end of input after a line end stands at the end of the last line", [], b"class A {\n  void f() {}\n",
     [error("2:14", END_OF_INPUT)], 2),
    ("columns count the dropped characters", [], b"class A { ## int ) }\n",
     [bad("1:11", "#", 35), bad("1:12", "#", 35), syntax("1:18", ")")], 2),
    ("control bytes are escaped", [], b"class A { \x01 \r \x1b }\n",
     [bad("1:11", "\\x01", 1), bad("1:13", "\\r", 13), bad("1:15", "\\x1b", 27)], 2),
    ("the scanner's limit stands where the match began", [], b"class A {\n  int " + b"a" * 600 + b";\n}\n",
     [error("2:7", "Input string too long, limit 512"), note("2:7", TOO_LONG)], 1),
    ("a NUL byte", [], b"class A {\0 }\n",
     [syntax("1:10", ""), note("1:10", NUL_BYTE), early_end("1:10", "a NUL byte", 3)], 2),
    # A NUL or Ctrl-Z that ends an accepted input early is told, with the bytes left (CR LF as two).
    ("a NUL between declarations", [], b"class A { }\n\0\nclass B { }\n", [early_end("2:1", "a NUL byte", 13)], 0),
    ("a Ctrl-Z between declarations", [], b"class A { }\r\n\x1a\r\nclass B { }\r\n",
     [early_end("2:1", "a Ctrl-Z byte (26)", 15)], 0),
    ("one byte after a NUL", [], b"class A { }\0\n", [early_end("1:12", "a NUL byte", 1)], 0),
    ("a Ctrl-Z as the last byte ends nothing early", [], b"class A { }\r\n\x1a", [], 0),
    ("a NUL as the last byte ends nothing early", [], b"class A { }\n\0", [], 0),
    # The notes of the dialect's limits.
    ("throws", [], b"class A {\n    void f() throws E { }\n}\n", [syntax("2:14", "throws"), note("2:14", THROWS)], 2),
    ("volatile", [], b"class A {\n    static volatile int x;\n}\n", [syntax("2:21", "int"), note("2:21", VOLATILE)], 2),
    ("volatile before a class name", [], b"class A {\n    volatile B b;\n}\n",
     [syntax("2:16", "b"), note("2:16", VOLATILE)], 2),
    ("volatile as a type name is no limit", [], method(b"volatile x = 1 +;"), [syntax("2:39", ";")], 2),
    ("a nested class", [], b"class A {\n    class B { }\n}\n", [syntax("2:5", "class"), note("2:5", NESTED)], 2),
    ("a local class", [], method(b"class B { }"), [syntax("2:23", "class"), note("2:23", LOCAL)], 2),
    ("an anonymous class", [], method(b"Object o = new Object() { };"),
     [syntax("2:47", "{"), note("2:47", ANONYMOUS)], 2),
    ("a class literal", [], method(b"Object o = A.class;"), [syntax("2:36", "class"), note("2:36", CLASS_LITERAL)], 2),
    ("a primitive class literal", [], method(b"Object o = int.class;"),
     [syntax("2:34", "int"), note("2:34", CLASS_LITERAL)], 2),
    ("an interface extending two", [], b"interface I extends J, K { }\n",
     [syntax("1:22", ","), note("1:22", INTERFACE_EXTENDS)], 2),
    ("class modifiers", [], b"public static class A { }\n",
     [syntax("1:8", "static"), note("1:8", CLASS_MODIFIERS)], 2),
    ("a float suffix on an integer", [], b"class A {\n    float x = 2f;\n}\n",
     [syntax("2:16", "f"), note("2:16", FLOAT_SUFFIX)], 2),
    ("a comment on the last line", [], b"class A {\n}\n// end", [syntax("3:1", "/"), note("3:1", LAST_LINE_COMMENT)], 2),
    ("instanceof an array type", [], method(b"boolean b = a instanceof String[];"),
     [syntax("2:54", "["), note("2:54", INSTANCEOF_ARRAY)], 2),
    ("parameter brackets after the type", [], b"class A {\n    void f(String[] args) { }\n}\n",
     [syntax("2:18", "["), note("2:18", PARAMETER_BRACKETS)], 2),
    ("generics", [], b"class A {\n    List<String> x;\n}\n", [syntax("2:9", "<"), note("2:9", GENERICS)], 2),
    # The syntax error that the rest of an annotation causes says so; a later one does not.
    ("an annotation", [], b"class A {\n    @Deprecated int x;\n}\n",
     [bad("2:5", "@", 64), note("2:5", ANNOTATION), syntax("2:17", "int"), note("2:17", FOLLOWS_ANNOTATION)], 2),
    ("@Override", [], b"class A {\n    @Override\n    public String toString() { return null; }\n}\n",
     [bad("2:5", "@", 64), note("2:5", ANNOTATION), syntax("3:5", "public"), note("3:5", FOLLOWS_ANNOTATION)], 2),
    ("@Override in 1.1", ["--dialect=1.1"], b"class A {\n    @Override public void f() { }\n}\n",
     [bad("2:5", "@", 64), note("2:5", ANNOTATION), syntax("2:15", "public"), note("2:15", FOLLOWS_ANNOTATION)], 2),
    ("an error inside an annotation's arguments", [], b"class A {\n    @A(x = 1) int y;\n}\n",
     [bad("2:5", "@", 64), note("2:5", ANNOTATION), syntax("2:10", "="), note("2:10", FOLLOWS_ANNOTATION)], 2),
    ("a qualified annotation before the class", [], b"@p.Q(1) public class A { }\n",
     [bad("1:1", "@", 64), note("1:1", ANNOTATION), syntax("1:2", "p"), note("1:2", FOLLOWS_ANNOTATION)], 2),
    ("an error after the annotation was read as code", [], method(b"@A x = 1; int y = ;"),
     [bad("2:23", "@", 64), note("2:23", ANNOTATION), syntax("2:41", ";")], 2),
    ("enhanced for", [], method(b"for (int x : a) { }"), [syntax("2:34", ":"), note("2:34", ENHANCED_FOR)], 2),
    ("a plain syntax error has no note", [], method(b"x = 1 +;"), [syntax("2:30", ";")], 2),
]


def run(options, data):
    return subprocess.run([VORLEN] + options, input=data, capture_output=True, timeout=20)


def check(name, options, data, expected_lines, expected_status):
    problems = []
    plain = run([], data)
    channel = run(CHANNEL + options, data)
    expected_err = "".join(line + "\n" for line in expected_lines).encode("latin-1")
    if channel.stderr != expected_err:
        problems.append("standard error %r, expected %r" % (channel.stderr, expected_err))
    if channel.returncode != expected_status:
        problems.append("status %d, expected %d" % (channel.returncode, expected_status))
    if channel.stdout != plain.stdout or plain.returncode != channel.returncode or plain.stderr != b"":
        problems.append("the inline run differs: %r (status %d, stderr %r)" % (plain.stdout[:200], plain.returncode,
                                                                               plain.stderr[:200]))
    print(("FAIL " if problems else "ok   ") + name)
    for problem in problems:
        print("     " + problem)
    return not problems


def check_failure_on_channel():
    """A failed write is a report of the channel: once, in the channel's form."""
    with open("/dev/full", "wb") as full:
        done = subprocess.run([VORLEN] + CHANNEL, input=b"class A {\n    int x = ;\n}\n", stdout=full,
                              stderr=subprocess.PIPE, timeout=20)
    expected = ('<stdin>:2:13: error: syntax error, ";" unexpected\n'
                "<stdin>: error: cannot write standard output: No space left on device\n").encode()
    ok = done.stderr == expected and done.returncode == 3
    print(("ok   " if ok else "FAIL ") + "a failed write on the channel")
    if not ok:
        print("     standard error %r, status %d" % (done.stderr, done.returncode))
    return ok


def main():
    results = [check(*case) for case in CASES] + [check_failure_on_channel()]
    print("%d passed, %d failed" % (sum(results), len(results) - sum(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
