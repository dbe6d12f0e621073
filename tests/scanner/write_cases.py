#!/usr/bin/env python3
"""Writes the scanner's golden cases below cases/ and past_end/ from the table here.

Each case is an input and the output expected from scan_dump, written by hand
as a list of pieces: echoed source text (a str), a token T(name, text) (its echo
followed by the marker scan_dump writes), a report R(line, column, byte), the
end-of-input marker END and the LIMIT message. Every LF in the output becomes
CR LF, as the output stream writes it. Run it after changing the table; the
files it writes are what the tests read.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOKENS = os.path.join(HERE, "..", "..", "src", "scanner", "tokens.txt")


def token_numbers():
    numbers = {}
    with open(TOKENS) as f:
        for line in f:
            fields = line.split()
            if fields and not fields[0].startswith("#"):
                numbers[fields[1]] = int(fields[0])
    return numbers


NUMBERS = token_numbers()


def T(name, text, hook_cleared=False):
    flag = " return_flag 0" if hook_cleared else ""
    return text.encode("latin-1") + b'[%d %s "%s"%s]' % (NUMBERS[name], name.encode(), text.encode("latin-1"), flag.encode())


def R(line, column, byte):
    ch = bytes([byte])
    signed = byte - 256 if byte > 127 else byte
    return b"%d(%d): Unexpected character '%s'(%d) found in input, \"%s\" unexpected\n" % (line, column, ch, signed, ch)


END = b"[0]"
LIMIT = b"Input string too long, limit 512\n"
RETURN_OPEN = b'{Vorlen.Vorlen.leave("", this);'
ID = "TK_IDENTIFIER"
NUM = "TK_NUMBER"


def out(*pieces):
    data = b"".join(p.encode("latin-1") if isinstance(p, str) else p for p in pieces)
    return data.replace(b"\n", b"\r\n")


KEYWORDS = ("abstract boolean break byte case catch char class continue default do double else extends false "
            "final finally float for if implements import instanceof int interface long native new null package "
            "private protected public return short static super switch synchronized this threadsafe throw "
            "transient true try void while synchronize").split()
OPERATORS = [(">>=", "TK_SHR_ASSIGN"), (">>>=", "TK_USHR_ASSIGN"), ("<<=", "TK_SHL_ASSIGN"), ("+=", "TK_ADD_ASSIGN"),
             ("-=", "TK_SUB_ASSIGN"), ("*=", "TK_MUL_ASSIGN"), ("/=", "TK_DIV_ASSIGN"), ("%=", "TK_MOD_ASSIGN"),
             ("&=", "TK_AND_ASSIGN"), ("^=", "TK_XOR_ASSIGN"), ("|=", "TK_OR_ASSIGN"), (">>", "TK_SHR"),
             (">>>", "TK_USHR"), ("<<", "TK_SHL"), ("++", "TK_INC"), ("--", "TK_DEC"), ("&&", "TK_ANDAND"),
             ("||", "TK_OROR"), ("<=", "TK_LE"), (">=", "TK_GE"), ("==", "TK_EQ"), ("!=", "TK_NE"),
             (";", "TK_SEMICOLON"), ("{", "TK_LBRACE"), ("}", "TK_RBRACE"), (",", "TK_COMMA"), (":", "TK_COLON"),
             ("=", "TK_ASSIGN"), ("(", "TK_LPAREN"), (")", "TK_RPAREN"), ("[", "TK_LBRACKET"), ("]", "TK_RBRACKET"),
             (".", "TK_DOT"), ("&", "TK_AND"), ("!", "TK_NOT"), ("~", "TK_TILDE"), ("-", "TK_MINUS"),
             ("+", "TK_PLUS"), ("*", "TK_STAR"), ("/", "TK_SLASH"), ("%", "TK_PERCENT"), ("<", "TK_LT"),
             (">", "TK_GT"), ("^", "TK_CARET"), ("|", "TK_OR"), ("?", "TK_QUESTION")]


def keyword(word):
    token = T("TK_" + word.upper(), word)
    return RETURN_OPEN + token if word == "return" else token


def spaced(pieces):
    result = []
    for i, p in enumerate(pieces):
        if i:
            result.append(" ")
        result.append(p)
    return result


a511, a512 = "a" * 511, "a" * 512

# (directory, name, input bytes, expected output, exit status)
CASES = [
    # The 512-character limit counts every character read in one attempt.
    ("cases/limit", "identifier_511_then_blank", (a511 + " ").encode(), out(T(ID, a511), " ", END), 0),
    ("cases/limit", "identifier_511_then_end", a511.encode(), out(T(ID, a511), END), 0),
    ("cases/limit", "identifier_512_then_blank", (a512 + " ").encode(), out(LIMIT), 1),
    ("cases/limit", "identifier_512_then_end", a512.encode(), out(LIMIT), 1),
    ("cases/limit", "echo_before_the_limit_stays", ("x = " + a512).encode(),
     out(T(ID, "x"), " ", T("TK_ASSIGN", "="), " ", LIMIT), 1),
    ("cases/limit", "line_comment_512", ("//" + "c" * 509 + "\n").encode(), out("//" + "c" * 509 + "\n", END), 0),
    ("cases/limit", "line_comment_513", ("a\n//" + "c" * 510 + "\n").encode(), out(T(ID, "a"), "\n", LIMIT), 1),
    ("cases/limit", "string_512", ('"' + "s" * 510 + '"').encode(), out(T("TK_STRING_LITERAL", '"' + "s" * 510 + '"'), END), 0),
    ("cases/limit", "unclosed_string_511_more", ('"' + "s" * 511).encode(), out(LIMIT), 1),
    # 510 more characters and the end of input make 512 reads: the quote is reported, the rest rescanned.
    ("cases/limit", "unclosed_string_510_more", ('"' + "s" * 510).encode(), out(R(1, 0, ord('"')), T(ID, "s" * 510), END), 2),
    ("cases/limit", "unclosed_char_literal_511_more", ("'" + "q" * 511).encode(), out(LIMIT), 1),
    ("cases/limit", "blanks_600_between_tokens", ("a" + " " * 600 + "b").encode(), out(T(ID, "a"), " " * 600, T(ID, "b"), END), 0),
    ("cases/limit", "block_comment_2000", ("/*" + "k" * 2000 + "*/x").encode(), out("/*" + "k" * 2000 + "*/", T(ID, "x"), END), 0),
    ("cases/limit", "string_600_lines_of_one", ('"' + "\n" * 600 + '"').encode(), out(LIMIT), 1),

    # End of input and what the engine gives back.
    ("cases/end", "empty", b"", out(END), 0),
    ("cases/end", "nul_ends_the_input", b"ab\0cd", out(T(ID, "ab"), END), 0),
    ("cases/end", "nul_inside_a_token", b"abc\0", out(T(ID, "abc"), END), 0),
    ("cases/end", "slash_then_end", b"/", out(T("TK_SLASH", "/"), END), 0),
    ("cases/end", "number_exponent_gives_back_three", b"1e+x", out(T(NUM, "1"), T(ID, "e"), T("TK_PLUS", "+"), T(ID, "x"), END), 0),
    ("cases/end", "ctrl_z_ends_the_input", b"ab\x1acd", out(T(ID, "ab"), END), 0),
    ("past_end", "nul_then_more_text", b"ab\0cd", out(T(ID, "ab"), END, T(ID, "cd"), END), 0),
    ("past_end", "end_is_final", b"x", out(T(ID, "x"), END, END, END), 0),

    # High bytes are characters, also after coming back from the pushback store.
    ("cases/bytes", "byte_255_given_back", b"a\xffb", out(T(ID, "a"), R(1, 1, 255), T(ID, "b"), END), 2),
    ("cases/bytes", "byte_255_given_back_by_a_quote", b'"\xff', out(R(1, 0, ord('"')), R(1, 0, 255), END), 2),
    ("cases/bytes", "byte_228_in_string", b'"\xe4"', out(T("TK_STRING_LITERAL", '"\xe4"'), END), 0),
    ("cases/bytes", "byte_228_in_comments", b"/*\xe4*///\xe4\n", out("/*\xe4*///\xe4\n", END), 0),
    ("cases/bytes", "byte_228_in_char_literal", b"'\xe4'", out(T("TK_CHAR_LITERAL", "'\xe4'"), END), 0),
    ("cases/bytes", "byte_228_between_tokens", b"a \xe4 b", out(T(ID, "a"), " ", R(1, 2, 228), " ", T(ID, "b"), END), 2),
    ("cases/bytes", "byte_128_and_233", b"\x80\xe9", out(R(1, 0, 128), R(1, 0, 233), END), 2),

    # Keywords and identifiers.
    ("cases/words", "every_keyword", " ".join(KEYWORDS).encode(), out(*spaced([keyword(k) for k in KEYWORDS]), END), 0),
    ("cases/words", "keyword_needs_the_whole_word", b"iffy if", out(T(ID, "iffy"), " ", T("TK_IF", "if"), END), 0),
    ("cases/words", "words_that_are_no_keywords", b"throws volatile const goto", out(*spaced([T(ID, w) for w in ["throws", "volatile", "const", "goto"]]), END), 0),
    ("cases/words", "synchronize_and_synchronized", b"synchronize synchronized synchronizes",
     out(T("TK_SYNCHRONIZE", "synchronize"), " ", T("TK_SYNCHRONIZED", "synchronized"), " ", T(ID, "synchronizes"), END), 0),
    ("cases/words", "identifier_characters", b"_a$9 $ A_Z 9a", out(T(ID, "_a$9"), " ", T(ID, "$"), " ", T(ID, "A_Z"), " ", T(NUM, "9"), T(ID, "a"), END), 0),
    ("cases/words", "two_blanks_two_matches", b"a  b", out(T(ID, "a"), "  ", T(ID, "b"), END), 0),
    ("cases/words", "keyword_prefix_at_end", b"retur", out(T(ID, "retur"), END), 0),

    # Operators: longest match, then rule order.
    ("cases/operators", "every_operator", " ".join(t for t, _ in OPERATORS).encode(),
     out(*spaced([T(n, t, hook_cleared=(t == ";")) for t, n in OPERATORS]), END), 0),
    ("cases/operators", "shift_assign_in_statement", b"x=y>>>=2;",
     out(T(ID, "x"), T("TK_ASSIGN", "="), T(ID, "y"), T("TK_USHR_ASSIGN", ">>>="), T(NUM, "2"), T("TK_SEMICOLON", ";", True), END), 0),
    ("cases/operators", "four_greater_thans", b">>>>", out(T("TK_USHR", ">>>"), T("TK_GT", ">"), END), 0),
    ("cases/operators", "runs_without_blanks", b"a+++b--->=c", out(T(ID, "a"), T("TK_INC", "++"), T("TK_PLUS", "+"), T(ID, "b"),
     T("TK_DEC", "--"), T("TK_MINUS", "-"), T("TK_GE", ">="), T(ID, "c"), END), 0),
    ("cases/operators", "less_than_runs", b"<<<=<", out(T("TK_SHL", "<<"), T("TK_LE", "<="), T("TK_LT", "<"), END), 0),

    # Numbers.
    ("cases/numbers", "one_number_each", b"1e5f .5 1. 09 0x1FuL 10L 7uL 0x1FLL 1.5e+3D 0XaB 00",
     out(*spaced([T(NUM, n) for n in ["1e5f", ".5", "1.", "09", "0x1FuL", "10L", "7uL", "0x1FLL", "1.5e+3D", "0XaB", "00"]]), END), 0),
    ("cases/numbers", "integer_takes_no_float_suffix", b"1f", out(T(NUM, "1"), T(ID, "f"), END), 0),
    ("cases/numbers", "float_takes_no_long_suffix", b"1.5L", out(T(NUM, "1.5"), T(ID, "L"), END), 0),
    ("cases/numbers", "exponent_needs_a_digit", b"1e+x", out(T(NUM, "1"), T(ID, "e"), T("TK_PLUS", "+"), T(ID, "x"), END), 0),
    ("cases/numbers", "two_points", b"1..2", out(T(NUM, "1."), T(NUM, ".2"), END), 0),
    ("cases/numbers", "identifier_then_fraction", b"x.5", out(T(ID, "x"), T(NUM, ".5"), END), 0),
    ("cases/numbers", "hex_prefix_without_digits", b"0x", out(T(NUM, "0"), T(ID, "x"), END), 0),
    ("cases/numbers", "one_float_suffix_only", b"1.5fd 2e3ff", out(T(NUM, "1.5f"), T(ID, "d"), " ", T(NUM, "2e3f"), T(ID, "f"), END), 0),
    ("cases/numbers", "point_alone_is_a_dot", b". .e5", out(T("TK_DOT", "."), " ", T("TK_DOT", "."), T(ID, "e5"), END), 0),

    # Character and string literals.
    ("cases/literals", "character_literals", b"'a' '\\n' '\\'' '\\\\' '\\u0041' 'ab'",
     out(*spaced([T("TK_CHAR_LITERAL", t) for t in ["'a'", "'\\n'", "'\\''", "'\\\\'", "'\\u0041'", "'ab'"]]), END), 0),
    ("cases/literals", "two_single_quotes_are_no_literal", b"'' x", out(R(1, 0, 39), R(1, 0, 39), " ", T(ID, "x"), END), 2),
    ("cases/literals", "char_literal_across_lines", b"'a\nb'", out(T("TK_CHAR_LITERAL", "'a\nb'"), END), 0),
    ("cases/literals", "string_across_lines", b'"a\nb"', out(T("TK_STRING_LITERAL", '"a\nb"'), END), 0),
    ("cases/literals", "string_escapes", b'"a\\"b" "\\\\" "x\\\ny" ""',
     out(*spaced([T("TK_STRING_LITERAL", t) for t in ['"a\\"b"', '"\\\\"', '"x\\\ny"', '""']]), END), 0),
    ("cases/literals", "unclosed_string", b'"abc', out(R(1, 0, 34), T(ID, "abc"), END), 2),
    ("cases/literals", "unclosed_string_rescanned_as_tokens", b'x "a+b;', out(T(ID, "x"), " ", R(1, 2, 34), T(ID, "a"),
     T("TK_PLUS", "+"), T(ID, "b"), T("TK_SEMICOLON", ";", True), END), 2),
    ("cases/literals", "string_then_token", b'"s"+', out(T("TK_STRING_LITERAL", '"s"'), T("TK_PLUS", "+"), END), 0),

    # Comments.
    ("cases/comments", "line_comment_needs_its_newline", b"// note", out(T("TK_SLASH", "/"), T("TK_SLASH", "/"), " ", T(ID, "note"), END), 0),
    ("cases/comments", "line_comment_with_newline", b"// note\n", out("// note\n", END), 0),
    ("cases/comments", "line_comment_between_tokens", b"a// b\nc", out(T(ID, "a"), "// b\n", T(ID, "c"), END), 0),
    ("cases/comments", "block_comments_complete", b"/**/x/* a **/y/*/ x */z",
     out("/**/", T(ID, "x"), "/* a **/", T(ID, "y"), "/*/ x */", T(ID, "z"), END), 0),
    ("cases/comments", "block_comments_do_not_nest", b"/* /* */ x */", out("/* /* */", " ", T(ID, "x"), " ", T("TK_STAR", "*"), T("TK_SLASH", "/"), END), 0),
    ("cases/comments", "open_block_comment_at_end", b"/* open", out("/* open", END), 0),
    ("cases/comments", "open_block_comment_ending_in_star", b"/* open *", out("/* open *", END), 0),
    ("cases/comments", "nul_ends_a_block_comment", b"/* a\0 b */", out("/* a", " ", T(ID, "b"), " ", T("TK_STAR", "*"), T("TK_SLASH", "/"), END), 0),
    ("cases/comments", "nul_after_star_ends_a_block_comment", b"/* a*\0b", out("/* a*", T(ID, "b"), END), 0),
    ("cases/comments", "slash_star_versus_slash_assign", b"/=/*=*/", out(T("TK_DIV_ASSIGN", "/="), "/*=*/", END), 0),
    ("cases/comments", "block_comment_lines_count", b"/*\n\n*/#", out("/*\n\n*/", R(3, 2, 35), END), 2),

    # Whitespace, line ends and unexpected characters.
    ("cases/whitespace", "each_whitespace_character", b"a\t\x0b\x0c \nb", out(T(ID, "a"), "\t\x0b\x0c \n", T(ID, "b"), END), 0),
    ("cases/whitespace", "crlf_is_one_newline", b"a\r\nb", out(T(ID, "a"), "\n", T(ID, "b"), END), 0),
    ("cases/whitespace", "lone_cr_is_unexpected", b"a\rb", out(T(ID, "a"), R(1, 1, 13), T(ID, "b"), END), 2),
    ("cases/unexpected", "signs_no_rule_takes", b"# @ ` \\ \x01", out(R(1, 0, 35), " ", R(1, 1, 64), " ", R(1, 2, 96), " ",
     R(1, 3, 92), " ", R(1, 4, 1), END), 2),
    ("cases/unexpected", "report_keeps_the_input_line", b"a\n#b #", out(T(ID, "a"), "\n", R(2, 0, 35), T(ID, "b"), " ", R(2, 2, 35), END), 2),

    # The return hook writes before the keyword's echo; the semicolon hook runs with the ';'.
    ("cases/hooks", "return_statement", b"return x;", out(RETURN_OPEN, T("TK_RETURN", "return"), " ", T(ID, "x"), T("TK_SEMICOLON", ";", True), END), 0),
    ("cases/hooks", "return_after_comment", b"/*c*/ return;", out("/*c*/", " ", RETURN_OPEN, T("TK_RETURN", "return"), T("TK_SEMICOLON", ";", True), END), 0),
    ("cases/hooks", "no_hook_for_returns", b"returns", out(T(ID, "returns"), END), 0),
]


def write_case(directory, name, data, expected, status):
    folder = os.path.join(HERE, directory)
    os.makedirs(folder, exist_ok=True)
    base = os.path.join(folder, name)
    with open(base + ".in", "wb") as f:
        f.write(data)
    with open(base + ".out", "wb") as f:
        f.write(expected)
    if status:
        with open(base + ".status", "w") as f:
            f.write("%d\n" % status)
    elif os.path.exists(base + ".status"):
        os.remove(base + ".status")


def main():
    names = set()
    for directory, name, data, expected, status in CASES:
        key = (directory, name)
        if key in names:
            sys.exit("case %s/%s is listed twice" % key)
        names.add(key)
        write_case(directory, name, data, expected, status)


if __name__ == "__main__":
    main()
