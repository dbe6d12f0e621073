"""Random source text in vorlen's Java dialect, valid by construction.

Shared by bench/make_corpus (realistic classes for timing) and
tests/invariants/gen_programs.py (odd but legal programs for the invariant
checks). Every text it returns is a sequence of tokens the instrumenter
accepts: expressions are built by binding level and parenthesised where a
looser operand stands in a tighter place, so the layering of the expression
grammar, the cast rules and the one-token decisions are never crossed.
Determinism rests on one random.Random passed in; nothing here reads the
clock, the environment or a hash-ordered container.
"""

KEYWORDS = frozenset("""
    abstract boolean break byte case catch char class continue default do double
    else extends false final finally float for if implements import instanceof
    int interface long native new null package private protected public return
    short static super switch synchronized this threadsafe throw transient true
    try void while synchronize""".split())

WORDS = """
    count total index buffer value name items result left right node next size
    offset key data flag limit start end width height depth level score weight
    parent child first last head tail entry table line column token text state
    mode kind label source target sum delta step rate price amount balance owner
    queue stack list map cache pool page block frame cursor range scale factor
    color shape point origin speed time timer event handler listener reader
    writer stream input output format pattern filter order rank group member
    """.split()

VERBS = """
    get set add remove find update compute reset clear check make build parse
    read write load store apply visit handle process merge split push pop peek
    insert delete append draw paint measure count scan fill copy move swap sort
    """.split()

CLASS_WORDS = """
    Account Buffer Parser Node Tree Graph Matrix Vector Table Window Panel Button
    Record Ledger Engine Cache Queue Stack Shape Circle Square Point Line Canvas
    Reader Writer Stream Token Scanner Lexer Printer Counter Timer Event Handler
    Session Request Response Message Channel Socket Server Client Order Invoice
    """.split()

LIBRARY_TYPES = """
    String Object Vector Hashtable Integer Thread Exception Runnable StringBuffer
    Enumeration Math System Character Boolean Double Float Long
    """.split()

EXCEPTIONS = """
    Exception RuntimeException IOException IllegalArgumentException
    NullPointerException ArithmeticException Throwable Error
    """.split()

PACKAGES = "java.util java.io java.awt java.net java.lang app.model app.core".split()

PRIMITIVES = "boolean byte char short int float long double".split()

WORDS_IN_TEXT = """
    the a of to and in is it for on with as by at from this that which value
    returns list state when not all each one new old first last next size
    """.split()

NON_ASCII_TEXT = ["caf\u00e9", "na\u00efve", "\u00fcber", "se\u00f1or", "\u00a9 2024", "\u00b5s"]

BINARY_OPERATORS = {   # binding level -> operator texts (loosest level 4)
    4: ["||"], 5: ["&&"], 6: ["|"], 7: ["^"], 8: ["&"], 9: ["==", "!="],
    10: ["<", ">", "<=", ">="], 11: ["<<", ">>", ">>>"], 12: ["+", "-"],
    13: ["*", "/", "%"],
}
ASSIGNMENT_OPERATORS = "= += -= *= /= %= &= |= ^= <<= >>= >>>=".split()

# Binding levels, loosest first, as the expression grammar layers them.
COMMA, ASSIGNMENT, CONDITIONAL, OR = 1, 2, 3, 4
MULTIPLICATIVE, CAST, UNARY, POSTFIX = 13, 14, 15, 16

# A block comment never holds "*/" and a line comment never a newline; both
# stay far below the scanner's 512-character match limit (only line comments
# count against it, but every token is kept short).
MAX_COMMENT_WORDS = 12


class Profile:
    """Weights that tell a realistic corpus from a program full of corners."""

    def __init__(self, odd):
        self.odd = odd                            # unusual but legal constructs
        self.max_depth = 9 if odd else 4          # statement nesting
        self.max_expr_depth = 5 if odd else 3
        self.comment_between_tokens = 0.08 if odd else 0.0
        self.odd_whitespace = 0.06 if odd else 0.0
        self.statements_per_block = (0, 8) if odd else (1, 9)
        self.members_per_class = (0, 9) if odd else (4, 14)


class DialectSource:
    """Writes declarations and statements as lines with indentation."""

    def __init__(self, rng, odd=False):
        self.rng = rng
        self.profile = Profile(odd)
        self.lines = []          # output of the declaration being written
        self.indent = 0
        self.class_names = list(CLASS_WORDS)
        self.serial = 0          # makes generated names unique enough to read well

    # ---- output -------------------------------------------------------------

    def emit(self, text):
        self.lines.append("    " * self.indent + text + "\n")

    def take_text(self):
        text = "".join(self.lines)
        self.lines = []
        return text

    # ---- small random helpers ---------------------------------------------

    def chance(self, p):
        return self.rng.random() < p

    def pick(self, seq):
        return seq[self.rng.randrange(len(seq))]

    def between(self, low, high):
        return self.rng.randint(low, high)

    def gap(self):
        """The separator between two tokens: a blank, or in odd programs a
        comment or unusual whitespace. A comment is always framed by blanks,
        so `a / /* c */ b` never turns into a line comment."""
        if self.chance(self.profile.comment_between_tokens):
            if self.chance(0.3):
                return " // " + self.comment_words() + "\n" + "    " * (self.indent + 1)
            return " /*" + self.comment_words() + "*/ "
        if self.chance(self.profile.odd_whitespace):
            # each blank is a match of its own, so even 600 stay clear of the match limit
            return self.pick([" \t", "\t", " \f ", " \v ", "\n" + "    " * (self.indent + 1),
                              "  ", " " * self.between(2, 40), " " * 600 if self.chance(0.1) else "\t "])
        return " "

    # ---- names and literals -----------------------------------------------

    def identifier(self):
        # a word, a verb-word pair in camel case, or a word with a digit
        word = self.pick(WORDS)
        roll = self.rng.random()
        if roll < 0.3:
            word = self.pick(VERBS) + word.capitalize()
        elif roll < 0.4:
            word += str(self.between(0, 99))
        elif roll < 0.45:
            word = "_" + word
        elif self.profile.odd and roll < 0.5:
            word = self.pick(["throws", "goto", "const", "volatile", "$x", "x$", "_", "iffy",
                              "Vorlen", "synchronizedX", "returnValue", "r" * self.between(1, 300)])
        return word if word not in KEYWORDS else word + "1"

    def method_name(self):
        if self.chance(0.7):
            return self.pick(VERBS) + self.pick(WORDS).capitalize()
        return self.identifier()[:255]

    def class_name(self):
        name = self.pick(self.class_names)
        if self.chance(0.4):
            name += self.pick(CLASS_WORDS)
        return name

    def type_name(self):
        roll = self.rng.random()
        if roll < 0.45:
            return self.pick(LIBRARY_TYPES)
        if roll < 0.85:
            return self.class_name()
        return self.pick(PACKAGES) + "." + self.class_name()

    def dims(self, low=0, high=2):
        return "[]" * self.between(low, high)

    def type_text(self, void_allowed=False):
        """A Type: a primitive with any bracket pairs, or a name with or without them."""
        if void_allowed and self.chance(0.25):
            return "void"
        if self.chance(0.55):
            return self.pick(PRIMITIVES) + (self.dims(1, 2) if self.chance(0.15) else "")
        return self.type_name() + (self.dims(1, 2) if self.chance(0.15) else "")

    def base_type(self):
        """A BaseType: no bracket pairs; they go after the parameter's name."""
        return self.pick(PRIMITIVES) if self.chance(0.5) else self.type_name()

    def number(self):
        forms = [
            lambda: str(self.between(0, 9)),
            lambda: str(self.between(10, 100000)),
            lambda: str(self.between(1, 5000)) + self.pick(["L", "l"]),
            lambda: "0x" + format(self.between(0, 0xFFFFFF), self.pick(["x", "X"])),
            lambda: "0X" + format(self.between(0, 0xFFFF), "X") + self.pick(["", "L"]),
            lambda: "0" + format(self.between(1, 511), "o"),
            lambda: "%d.%d" % (self.between(0, 999), self.between(0, 99)),
            lambda: "%d." % self.between(0, 99),
            lambda: ".%d" % self.between(0, 999),
            lambda: "%de%d" % (self.between(1, 9), self.between(0, 30)),
            lambda: "%d.%de%s%d%s" % (self.between(0, 9), self.between(0, 99), self.pick(["", "+", "-"]),
                                      self.between(0, 20), self.pick(["", "f", "F", "d", "D"])),
            lambda: "%d.%d%s" % (self.between(0, 99), self.between(0, 9), self.pick(["f", "F", "d", "D"])),
            lambda: "%dE%d%s" % (self.between(1, 9), self.between(1, 9), self.pick(["f", "d", ""])),
        ]
        if self.profile.odd:
            forms.append(lambda: self.pick(["09", "0x1FuL", "7uL", "0x1FLL", "1e5f", "00", "0L", "1.e3"]))
        return self.pick(forms)()

    def text_words(self, low, high):
        words = [self.pick(WORDS_IN_TEXT) for _ in range(self.between(low, high))]
        if self.chance(0.05):
            words.append(self.pick(NON_ASCII_TEXT))
        return " ".join(words)

    def comment_words(self):
        return " " + self.text_words(1, MAX_COMMENT_WORDS) + " "

    def string_literal(self):
        body = self.text_words(0, 8)
        roll = self.rng.random()
        if roll < 0.15:
            body += self.pick(["\\n", "\\t", "\\\"", "\\\\", ": ", "\\u0041", "\\r\\n", "%d"])
        elif roll < 0.2:
            body = ""
        elif self.profile.odd and roll < 0.3:
            # a literal may run over lines: a raw newline, or a backslash and newline
            body += self.pick(["\n", "\\\n", "\n\t"]) + self.text_words(0, 3)
        elif self.profile.odd and roll < 0.33:
            body = "x" * self.between(100, 400)
        return '"' + body + '"'

    def char_literal(self):
        forms = ["'a'", "'Z'", "'0'", "' '", "'\\n'", "'\\t'", "'\\''", "'\\\\'", "'\\u0041'", "'\"'"]
        if self.profile.odd:
            forms += ["'ab'", "'\\0'", "'\n'", "'\u00e4'"]
        return self.pick(forms)

    # ---- expressions --------------------------------------------------------

    def expression(self, level=COMMA, depth=0):
        """Text derivable from the expression nonterminal of binding `level`.
        A node of a tighter level always fits a looser place; a looser node
        in a tighter place is parenthesised."""
        if depth >= self.profile.max_expr_depth:
            return self.postfix(depth)
        node_level = self.pick_node_level(level)
        text = self.expression_node(node_level, depth + 1)
        if node_level < level:
            return "(" + text + ")"
        return text

    def pick_node_level(self, level):
        roll = self.rng.random()
        if roll < 0.45:
            return POSTFIX
        if roll < 0.6:
            return self.pick([12, 12, 13, 10, 9, 5, 4, 6, 7, 8, 11])
        if roll < 0.7:
            return UNARY
        if roll < 0.78:
            return CAST
        if roll < 0.86:
            return ASSIGNMENT if level <= ASSIGNMENT or self.chance(0.3) else POSTFIX
        if roll < 0.92:
            return CONDITIONAL
        if roll < 0.95 and (level == COMMA or self.profile.odd):
            return COMMA
        return self.pick([12, 10, 4, 5])

    def expression_node(self, level, depth):
        if level == POSTFIX:
            return self.postfix(depth)
        if level == UNARY:
            return self.unary(depth)
        if level == CAST:
            return self.cast(depth)
        if level == ASSIGNMENT:
            return (self.assignable(depth) + self.gap() + self.pick(ASSIGNMENT_OPERATORS) + self.gap()
                    + self.expression(ASSIGNMENT, depth))
        if level == CONDITIONAL:
            return (self.expression(OR, depth) + " ?" + self.gap() + self.expression(COMMA, depth)
                    + " :" + self.gap() + self.expression(CONDITIONAL, depth))
        if level == COMMA:
            return self.expression(COMMA, depth) + "," + self.gap() + self.expression(ASSIGNMENT, depth)
        # infix levels are left-associative: the right operand binds one level tighter
        operator = self.pick(BINARY_OPERATORS[level])
        return (self.expression(level, depth) + self.gap() + operator + self.gap()
                + self.expression(level + 1, depth))

    def unary(self, depth):
        roll = self.rng.random()
        if roll < 0.25:
            # `instanceof` takes a postfix expression and a name without brackets
            return self.postfix(depth) + " instanceof " + self.type_name()
        if roll < 0.5:
            # ++ and -- take a unary expression, which is never a cast
            return self.prefix_join(self.pick(["++", "--"]), self.assignable(depth))
        operator = self.pick(["-", "!", "~", "+", "-", "!"])
        return self.prefix_join(operator, self.expression(CAST, depth))

    @staticmethod
    def prefix_join(operator, operand):
        # `- -x` must not scan as `--x`, nor `+ +x` as `++x`
        if operand[:1] in "+-" and operand[:1] == operator[-1:]:
            return operator + " " + operand
        return operator + operand

    def cast(self, depth):
        if self.chance(0.5):
            # a primitive cast takes any cast expression, unary operators included
            target = self.pick(PRIMITIVES) + (self.dims(1, 1) if self.chance(0.1) else "")
            if self.profile.odd and self.chance(0.05):
                target = "void"
            return "(" + target + ")" + self.gap() + self.expression(CAST, depth)
        # any other cast takes only a postfix expression, maybe tested with
        # instanceof, or a further cast: never a unary operator
        target = self.type_name() + (self.dims(1, 2) if self.chance(0.2) else "")
        return "(" + target + ")" + self.gap() + self.cast_operand(depth)

    def cast_operand(self, depth):
        roll = self.rng.random()
        if roll < 0.1 and depth < self.profile.max_expr_depth:
            return self.cast(depth + 1)
        if roll < 0.15:
            return self.postfix(depth) + " instanceof " + self.type_name()
        return self.postfix(depth)

    def assignable(self, depth):
        """A unary expression fit for the left of an assignment; odd programs
        also assign to literals and increments, which the grammar allows."""
        if self.profile.odd and self.chance(0.08):
            return self.pick(["1", "x++", "-x", "this", "a[1][2]", "(x)", "f()"])
        roll = self.rng.random()
        if roll < 0.55:
            return self.name()
        if roll < 0.75:
            return self.name() + "[" + self.expression(COMMA, depth + 1) + "]"
        if roll < 0.9:
            return "this." + self.identifier()
        return self.name() + "(" + self.arguments(depth + 1) + ")." + self.identifier()

    def name(self):
        """A Name: identifiers joined by dots."""
        parts = [self.identifier()]
        while self.chance(0.15):
            parts.append(self.identifier())
        return ".".join(parts)

    def arguments(self, depth):
        count = self.pick([0, 0, 1, 1, 1, 2, 2, 3])
        return ("," + self.gap()).join(self.expression(ASSIGNMENT, depth) for _ in range(count))

    def postfix(self, depth):
        if self.chance(0.55):
            return self.name_postfix(depth)
        return self.primary_postfix(depth)

    def name_postfix(self, depth):
        text = self.name()
        deep = depth >= self.profile.max_expr_depth
        roll = self.rng.random()
        if roll < 0.4 or deep:
            return text
        if self.profile.odd and roll < 0.45:
            return text + self.dims(1, 2)             # Name Dims as an expression
        # a chain of suffixes; after a Name it cannot begin with a member suffix
        text += self.name_suffix(depth, first=True)
        while self.chance(0.3):
            text += self.name_suffix(depth, first=False)
        return text

    def name_suffix(self, depth, first):
        roll = self.rng.random()
        if roll < 0.45:
            return "(" + self.arguments(depth + 1) + ")"
        if roll < 0.7:
            return "[" + self.expression(COMMA, depth + 1) + "]"
        if roll < 0.9 and not first:
            return "." + self.identifier()
        if self.profile.odd or roll > 0.97:
            return self.pick(["++", "--"])
        return "(" + self.arguments(depth + 1) + ")"

    def primary_postfix(self, depth):
        text, parenthesised = self.primary(depth)
        if text[:1] in "0123456789.":
            return text             # `5.x` would scan as the number `5.` and `x`
        while self.chance(0.2) and depth < self.profile.max_expr_depth:
            roll = self.rng.random()
            if roll < 0.5:
                text += "." + self.identifier()
            elif roll < 0.7:
                text += "." + self.identifier() + "(" + self.arguments(depth + 1) + ")"
            elif roll < 0.85 and not text.startswith("new "):
                # after `new T[n]` a bracket would be one more dimension
                text += "[" + self.expression(COMMA, depth + 1) + "]"
            elif not parenthesised:
                # `(a)(b)` is a cast, and `(a)()` no expression at all
                text += "(" + self.arguments(depth + 1) + ")"
        return text

    def primary(self, depth):
        """A Primary, and whether it is a parenthesised expression."""
        roll = self.rng.random()
        if roll < 0.25:
            return self.number(), False
        if roll < 0.4:
            return self.string_literal(), False
        if roll < 0.47:
            return self.char_literal(), False
        if roll < 0.55:
            return self.pick(["true", "false", "null", "this", "this", "super"]), False
        if roll < 0.7:
            return "new " + self.class_name() + "(" + self.arguments(depth + 1) + ")", False
        if roll < 0.8:
            return "new " + self.base_type() + self.dim_exprs(depth), False
        if roll < 0.82 and self.profile.odd:
            return "new (" + self.expression(COMMA, depth + 1) + ")", False
        return "(" + self.expression(COMMA, depth + 1) + ")", True

    def dim_exprs(self, depth):
        text = "[" + self.expression(COMMA, depth + 1) + "]"
        for _ in range(self.pick([0, 0, 0, 1, 1, 2])):
            text += "[]" if self.chance(0.6) else "[" + self.expression(COMMA, depth + 1) + "]"
        return text

    # ---- statements ---------------------------------------------------------

    def block_statements(self, depth, labels=()):
        # deeper blocks hold fewer statements, so a body stays a screenful
        low, high = self.profile.statements_per_block
        for _ in range(self.between(low, max(low, high - 2 * depth))):
            self.statement(depth, labels)

    def statement(self, depth, labels=()):
        roll = self.rng.random()
        if depth >= self.profile.max_depth:
            roll = roll * 0.55          # only the simple statements below
        if roll < 0.28:
            self.emit(self.simple_statement(depth) + self.trailing_comment())
        elif roll < 0.36:
            self.emit(self.local_declaration(depth))
        elif roll < 0.42:
            self.return_statement(depth)
        elif roll < 0.47:
            self.emit(self.call_statement(depth))
        elif roll < 0.5:
            self.line_comment()
            self.statement(depth, labels)
        elif roll < 0.55:
            self.jump_statement(labels)
        elif roll < 0.68:
            self.if_statement(depth, labels)
        elif roll < 0.73:
            self.while_statement(depth, labels)
        elif roll < 0.79:
            self.for_statement(depth, labels)
        elif roll < 0.82:
            self.do_statement(depth, labels)
        elif roll < 0.87:
            self.switch_statement(depth, labels)
        elif roll < 0.92:
            self.try_statement(depth, labels)
        elif roll < 0.94:
            self.labelled_statement(depth, labels)
        elif roll < 0.96:
            self.synchronized_statement(depth, labels)
        elif roll < 0.98:
            self.emit("throw new " + self.pick(EXCEPTIONS) + "(" + self.string_literal() + ");")
        elif self.profile.odd:
            self.odd_statement(depth, labels)
        else:
            self.braced(depth, labels, "")

    def trailing_comment(self):
        if self.chance(0.06):
            return "  // " + self.text_words(1, 8)
        if self.chance(0.02):
            return " /*" + self.comment_words() + "*/"
        return ""

    def line_comment(self):
        if self.chance(0.7):
            self.emit("// " + self.text_words(1, 10))
        else:
            self.emit("/*" + self.comment_words() + "*/")

    def simple_statement(self, depth):
        roll = self.rng.random()
        if roll < 0.55:
            return (self.assignable(depth) + self.gap() + self.pick(ASSIGNMENT_OPERATORS) + self.gap()
                    + self.expression(ASSIGNMENT, depth) + ";")
        if roll < 0.8:
            return self.prefix_join(self.pick(["++", "--"]), self.name()) + ";" if self.chance(0.3) \
                else self.name() + self.pick(["++", "--"]) + ";"
        if self.profile.odd and roll < 0.9:
            return self.expression(COMMA, depth) + ";"
        return self.call_statement(depth)

    def call_statement(self, depth):
        target = self.pick(["", "", "this.", "super.", self.identifier() + ".", "System.out."])
        return target + self.method_name() + "(" + self.arguments(depth + 1) + ");"

    def local_declaration(self, depth):
        modifier = "final " if self.chance(0.1) else ""
        return modifier + self.type_text() + " " + self.declarators(depth, local=True) + ";"

    def declarators(self, depth, local=False):
        parts = []
        for _ in range(self.pick([1, 1, 1, 1, 2, 3])):
            name = self.identifier() + (self.dims(1, 2) if self.chance(0.1) else "")
            if self.chance(0.65 if local else 0.4):
                name += " =" + self.gap() + self.initializer(depth)
            parts.append(name)
        return ", ".join(parts)

    def initializer(self, depth):
        if self.chance(0.1):
            return self.array_initializer(depth, 0)
        return self.expression(ASSIGNMENT, depth + 1)

    def array_initializer(self, depth, nesting):
        if nesting > 2 or self.chance(0.1):
            return "{}"
        items = []
        for _ in range(self.between(1, 4)):
            items.append(self.array_initializer(depth, nesting + 1) if self.chance(0.15)
                         else self.expression(ASSIGNMENT, depth + 2))
        trailing = "," if self.chance(0.2) else ""
        return "{" + ", ".join(items) + trailing + "}"

    def return_statement(self, depth):
        if self.chance(0.3):
            self.emit("return" + self.pick(["", "", self.gap()]) + ";")
        else:
            self.emit("return" + self.gap() + self.expression(COMMA, depth) + ";")

    def jump_statement(self, labels):
        keyword = self.pick(["break", "continue"])
        if labels and self.chance(0.5):
            self.emit(keyword + " " + self.pick(labels) + ";")
        else:
            self.emit(keyword + ";")

    def condition(self, depth):
        roll = self.rng.random()
        if roll < 0.5:
            return (self.name() + self.gap() + self.pick(["<", ">", "<=", ">=", "==", "!="]) + self.gap()
                    + self.expression(11, depth))
        return self.expression(COMMA, depth)

    def body(self, depth, labels, head):
        """A statement under a head: mostly a braced block, sometimes a single
        statement on its own line."""
        if self.chance(0.75) or depth + 1 >= self.profile.max_depth:
            self.braced(depth, labels, head)
            return
        self.emit(head.rstrip())
        self.indent += 1
        self.statement(depth + 1, labels)
        self.indent -= 1

    def braced(self, depth, labels, head, tail=""):
        self.emit(head + "{")
        self.indent += 1
        self.block_statements(depth + 1, labels)
        self.indent -= 1
        self.emit("}" + tail)

    def if_statement(self, depth, labels):
        self.body(depth, labels, "if (" + self.condition(depth) + ") ")
        while self.chance(0.3):
            if self.chance(0.5):
                self.body(depth, labels, "else if (" + self.condition(depth) + ") ")
            else:
                self.body(depth, labels, "else ")
                break

    def while_statement(self, depth, labels):
        self.body(depth, labels, "while (" + self.condition(depth) + ") ")

    def for_statement(self, depth, labels):
        index = self.pick(["i", "j", "k", "n", self.identifier()])
        roll = self.rng.random()
        if roll < 0.6:
            head = "for (int %s = 0; %s < %s; %s++) " % (index, index, self.expression(11, depth), index)
        elif roll < 0.7:
            head = "for (;;) "
        elif roll < 0.85:
            head = "for (%s = %s; %s; %s) " % (index, self.number(), self.condition(depth),
                                               self.expression(COMMA, depth))
        else:
            # the initialiser is a simple statement and brings its own semicolon
            start = self.local_declaration(depth) if self.chance(0.5) else ";"
            update = self.expression(COMMA, depth) if self.chance(0.6) else ""
            head = "for (" + start + " " + self.condition(depth) + "; " + update + ") "
        self.body(depth, labels, head)

    def do_statement(self, depth, labels):
        self.braced(depth, labels, "do ", " while (" + self.condition(depth) + ");")

    def switch_statement(self, depth, labels):
        self.emit("switch (" + self.expression(COMMA, depth) + ") {")
        for _ in range(self.between(1, 4)):
            self.emit("case " + self.pick([self.number(), self.char_literal(), self.name()]) + ":")
            self.indent += 1
            self.block_statements(depth + 2, labels)
            if self.chance(0.7):
                self.emit("break;")
            self.indent -= 1
        if self.chance(0.6):
            self.emit("default:")
            self.indent += 1
            self.block_statements(depth + 2, labels)
            self.indent -= 1
        self.emit("}")

    def try_statement(self, depth, labels):
        self.braced(depth, labels, "try ")
        for _ in range(self.pick([0, 1, 1, 1, 2])):
            parameter = self.pick(EXCEPTIONS) + " " + self.pick(["e", "ex", "error", "problem"])
            self.braced(depth, labels, "catch (" + parameter + ") ")
        if self.chance(0.35):
            self.braced(depth, labels, "finally ")

    def labelled_statement(self, depth, labels):
        label = self.pick(["outer", "loop", "scan", "retry", "search"]) + str(len(labels))
        inner = labels + (label,)
        self.emit(label + ":")
        if self.chance(0.5):
            self.for_statement(depth, inner)
        else:
            self.while_statement(depth, inner)

    def synchronized_statement(self, depth, labels):
        keyword = "synchronize" if self.profile.odd and self.chance(0.3) else "synchronized"
        self.braced(depth, labels, keyword + " (" + self.pick(["this", "lock", self.name()]) + ") ")

    def odd_statement(self, depth, labels):
        """Statements the dialect accepts although Java would not. Each is one
        statement, since it may stand alone as the body of an if before an else."""
        roll = self.rng.random()
        if roll < 0.15:
            self.emit("case " + self.number() + ":")
        elif roll < 0.25:
            self.emit("default:")
        elif roll < 0.35:
            self.emit("if (" + self.condition(depth) + ") int " + self.identifier() + " = 1; else return;")
        elif roll < 0.45:
            self.emit("try " + self.call_statement(depth))
        elif roll < 0.5:
            self.emit("try try x(); catch (E e) {} catch (F f) {}")
        elif roll < 0.55:
            self.emit("try ; catch (E e) ; finally ;")
        elif roll < 0.6:
            self.emit("a: b: ;")
        elif roll < 0.65:
            self.emit("goto " + self.identifier() + ";")
        elif roll < 0.7:
            self.emit(self.pick(["a, b;", "1;", "x;", "-x;", "1 = 2;", "-x = 1;", "x++ = 1;", ";", "{ ;; }"]))
        elif roll < 0.75:
            self.emit("for (x, y; z, w; u, v) ;")
        elif roll < 0.8:
            # the label alone is the loop's body; braces keep the `;` with it
            self.emit("{ while (" + self.condition(depth) + ") case 1: ; }")
        elif roll < 0.85:
            self.emit(self.pick(["a b;", "p.q r = 1, d[] = {1};", "Foo[] x = null;", "a[] b = {};",
                                 "int x = {1};", "Foo x[] = null;"]))
        elif roll < 0.83:
            self.emit("{ return; }" if self.chance(0.5) else "if (a) return; else return a, b;")
        elif roll < 0.88:
            self.deep_nest(labels, self.between(5, 45))
        elif roll < 0.9:
            # deep parentheses and long chains grow the parser's stack or do not
            count = self.between(10, 120)
            if self.chance(0.5):
                self.emit(self.assignable(depth) + " = " + "(" * count + self.postfix(depth) + ")" * count + ";")
            else:
                self.emit("x = " + " + ".join(self.number() for _ in range(count)) + ";")
        else:
            self.emit(self.pick(["x = (a)(b);", "x = (a)(b)(k);", "x = (a)(int)b;", "x = (int)(a)b;",
                                 "x = (a + b) k;", "x = (void) a;", "x = (a)[1];", "x = (a).b;",
                                 "x = (a)++;", "x = !a instanceof B;", "x = a + b instanceof K;",
                                 "x = new int[3][4];", "x = new int[];", "x = new int[][3];",
                                 "x = new a.b.Foo[3][];", "x = new int[3].length;", "x = new int[3](1);",
                                 "x = new K()[0];", "x = new (a + b)(1);", "x = new (a);",
                                 "x = a.b++.k;", "f()();", "x = this[1];", "x = 1(2);",
                                 "x = a[b][k](d).e;", "x = a[] [];", "f((a, b));", "f(a = 1, b);",
                                 "x = a ? b ? k : d : e;", "a = b ? k, d : e;", "x = a = b += k;",
                                 "x = (Foo) -y;", "x = (a) + b;", "x = (int) -y;", "x=y>>>=2;",
                                 "x = a < b < d;", "x = (String[]) y;", "x = (a.b.Foo) y;"]))

    def deep_nest(self, labels, levels):
        """Compound statements nested `levels` deep, braced or not, with
        returns at the bottom and on the way out."""
        if levels == 0:
            # braced: under an unbraced head only one statement may stand
            self.emit("{")
            self.indent += 1
            self.block_statements(1, labels)
            self.return_statement(1)
            self.indent -= 1
            self.emit("}")
            return
        braced = self.chance(0.6)
        kind = self.pick(["if", "while", "for", "do", "try", "sync", "label", "switch", "block"])
        if kind == "switch" or kind == "block":
            braced = True
        heads = {"if": "if (" + self.condition(1) + ") ", "while": "while (" + self.condition(1) + ") ",
                 "for": "for (;;) ", "do": "do ", "try": "try ", "sync": "synchronized (this) ",
                 "label": "deep%d: " % levels, "switch": "switch (x) { case %d: " % levels,
                 "block": ""}
        closing = {"do": " while (x);", "try": " catch (E e) { return; }", "switch": " }"}
        if braced:
            self.emit(heads[kind] + "{")
        else:
            self.emit(heads[kind].rstrip())
        self.indent += 1
        self.deep_nest(labels + (("deep%d" % levels,) if kind == "label" else ()), levels - 1)
        if braced and self.chance(0.3):
            self.return_statement(1)
        self.indent -= 1
        tail = closing.get(kind, "")
        if braced:
            self.emit("}" + tail)
        elif tail:
            self.emit(tail.strip())

    # ---- members ------------------------------------------------------------

    def member_modifiers(self, static):
        if self.profile.odd and self.chance(0.15):
            pool = ["public", "private", "protected", "static", "final", "native", "synchronized",
                    "abstract", "threadsafe", "transient"]
            words = [self.pick(pool) for _ in range(self.between(1, 4))]
        else:
            words = [self.pick(["public", "public", "private", "protected", ""])]
            if static:
                words.append("static")
            if self.chance(0.15):
                words.append(self.pick(["final", "synchronized", "transient"]))
        return " ".join(word for word in words if word)

    def parameters(self):
        count = self.pick([0, 0, 1, 1, 1, 2, 2, 3, 4])
        return ", ".join(self.base_type() + " " + self.identifier()
                         + (self.dims(1, 2) if self.chance(0.12) else "") for _ in range(count))

    def javadoc(self):
        if self.chance(0.3):
            self.emit("/**")
            for _ in range(self.between(1, 3)):
                self.emit(" * " + self.text_words(2, 10))
            self.emit(" */")
        elif self.chance(0.15):
            self.emit("// " + self.text_words(2, 10))

    def method(self, class_name):
        static = self.chance(0.3)
        modifiers = self.member_modifiers(static)
        result = self.type_text(void_allowed=True)
        name = self.method_name()
        header = ((modifiers + self.gap() if modifiers else "") + result + self.gap() + name
                  + self.pick(["", "", "", self.gap()]) + "(" + self.parameters() + ")")
        if self.profile.odd and self.chance(0.05):
            header += self.dims(1, 2)
        self.javadoc()
        if self.chance(0.06 if not self.profile.odd else 0.12):
            self.emit(header + ";")         # abstract or native: a bare semicolon
            return
        self.method_body(header + self.gap(), result)

    def method_body(self, header, result):
        # in odd programs a comment may follow the brace, where the enter text goes
        self.emit(header + "{" + (self.gap().rstrip(" ") if self.profile.odd else ""))
        self.indent += 1
        self.block_statements(1)
        if result != "void" or self.chance(0.3):
            self.return_statement(1)
        self.indent -= 1
        self.emit("}" + self.trailing_comment())

    def to_string_method(self):
        modifiers = self.pick(["public ", "public ", "", "public static ", "static public "]) \
            if self.profile.odd else "public "
        self.emit(modifiers + "String toString() {")
        self.indent += 1
        if self.profile.odd:
            self.block_statements(1)
        self.emit("return " + self.string_literal() + " + " + self.name() + ";")
        self.indent -= 1
        self.emit("}")

    def constructor(self, class_name):
        modifiers = self.pick(["public ", "", "protected ", "private "])
        name = class_name
        if self.profile.odd and self.chance(0.2):
            name = self.pick(["p.q.K", "f", "Other", class_name + "." + class_name])
        self.emit(modifiers + name + "(" + self.parameters() + ") {")
        self.indent += 1
        if self.chance(0.3):
            self.emit(self.pick(["super", "this"]) + "(" + self.arguments(1) + ");")
        self.block_statements(1)
        if self.chance(0.3 if self.profile.odd else 0.1):
            self.emit("return;")
        self.indent -= 1
        self.emit("}")

    def field(self):
        static = self.chance(0.35)
        modifiers = self.member_modifiers(static)
        if static and self.chance(0.4):
            modifiers += " final"
        self.emit((modifiers + " " if modifiers else "") + self.type_text() + " "
                  + self.declarators(0) + ";" + self.trailing_comment())

    def interface_member(self):
        # an interface as Java writes one: constants and methods without bodies
        # (the dialect would take any class member here)
        if self.chance(0.3):
            self.emit("public static final " + self.type_text() + " " + self.identifier().upper()
                      + " = " + self.expression(ASSIGNMENT, 1) + ";")
        else:
            self.javadoc()
            self.emit(self.type_text(void_allowed=True) + " " + self.method_name() + "("
                      + self.parameters() + ");")

    def static_initializer(self):
        self.braced(0, (), "static ")

    def member(self, class_name):
        roll = self.rng.random()
        if roll < 0.5:
            self.method(class_name)
        elif roll < 0.75:
            self.field()
        elif roll < 0.83:
            self.constructor(class_name)
        elif roll < 0.88:
            self.static_initializer()
        elif roll < 0.93:
            self.to_string_method()
        elif roll < 0.96 and self.profile.odd:
            self.emit(self.pick([";", "static static int x;", "void x;", "f() {}", "p.q.K() {}",
                                 "void f()[][];", "int[] f()[] { return null; }",
                                 "public static final int x = 1, y[] = {1, 2,}, z;",
                                 "int a[][] = {{1}, {2, 3}};", "int a[] = {};", "int a = {{}};",
                                 "static { } static int y;", "threadsafe transient int t;",
                                 "void f(String a[]) { }"]))
        else:
            self.method(class_name)

    # ---- declarations -------------------------------------------------------

    TYPE_MODIFIERS = ["", "", "", "public ", "public ", "final ", "public final ", "final public ",
                      "abstract ", "public abstract "]

    def type_declaration(self, members=None):
        """One class or interface, returned as text."""
        self.serial += 1
        name = self.class_name() + str(self.serial)
        self.class_names.append(name)
        if len(self.class_names) > 200:
            del self.class_names[len(CLASS_WORDS)]
        modifiers = self.pick(self.TYPE_MODIFIERS)
        if self.chance(0.15):
            head = modifiers + "interface " + name
            if self.chance(0.4):
                head += " extends " + self.type_name()
        else:
            head = modifiers + "class " + name
            if self.chance(0.35):
                head += " extends " + self.type_name()
            if self.chance(0.25):
                head += " implements " + ", ".join(self.type_name() for _ in range(self.between(1, 3)))
        if members is None:
            members = self.between(*self.profile.members_per_class)
        self.javadoc()
        self.emit(head + " {")
        self.indent += 1
        plain_interface = head.startswith(modifiers + "interface") and not self.profile.odd
        for index in range(members):
            if index and self.chance(0.6):
                self.lines.append("\n")
            if plain_interface:
                self.interface_member()
            else:
                self.member(name)
        self.indent -= 1
        self.emit("}")
        self.lines.append("\n")
        return self.take_text()

    def header(self):
        """The package and import declarations that may open a compilation unit."""
        if self.chance(0.8):
            self.emit("package " + self.pick(PACKAGES) + "." + self.pick(WORDS) + ";")
        for _ in range(self.between(0, 6)):
            if self.chance(0.4):
                self.emit("import " + self.pick(PACKAGES) + ".*;")
            else:
                self.emit("import " + self.pick(PACKAGES) + "." + self.class_name() + ";")
        return self.take_text()
