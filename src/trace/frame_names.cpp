// Frame names for the exact form: the binary name of the class that declares
// each method, as javac writes it into the class file and the JVM shows it in
// a stack trace.
//
// The grammar captures no top-level class name, so it is read from the
// tokens after the keyword: the hooks after "package", "class" and
// "interface" start the scanner's name reader, which reads the name back
// from the input the scanner has passed once it is wanted. A package
// declaration comes before every type, so its name is complete when the next
// type keyword is read; a type's name is complete at the next type keyword,
// method header or class body. A nested class's own name mark ends the
// reading started by its keyword (its name comes with the mark), and so does
// a read that finds no identifier (the "class" of a class literal).
//
// The binary name of a top-level class is the package name, a ".", and the
// class's identifier. Nested classes (Java 1.1) are scopes opened and closed
// by the body marks; javac names them after the innermost enclosing class:
// a member class E$Name, an anonymous one E$1, E$2, ... in the order of their
// bodies' opening braces, a local class E$1Name, E$2Name, ... counting the
// local classes of that name in E. Dead code takes its numbers like any other.
//
// A compact source file (the modern grammar) has a class of its own, named
// for the file: record 0 holds it while the top level is read outside a type.
// Its first field or method says the file is one; every top-level type after
// that is a member of the implicit class (C$Pair), and the implicit class's
// counts are kept aside while such a type is read. A type read before the
// file was known to be compact was named as a top-level class when its bytes
// went out: the end of the first field or method says so with a warning.
#include "trace/frame_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/output.h"
#include "scanner/scanner.h"
#include "trace/class_scopes.h"
#include "trace/trace.h"

char frame_name[frame_name_room];
int frame_static;
int member_static;

namespace {

// What the name reader is reading, if anything.
enum class reading { nothing, package_name, type_name };

// The local classes of one name numbered so far in the class at `depth`.
struct local_count {
    int depth;
    std::string name;
    int count;
};

// What the file's name gives a compact source file's class.
enum class file_name { none, identifier, not_identifier };

// Chosen at start by frame_names_select.
bool naming = false;                       // the exact form: the hooks read names

// What a run has read of the names; the classes themselves are the scope
// records (trace/class_scopes.h).
struct naming_state {
    reading being_read = reading::nothing;
    bool next_class_is_local = false;        // said by the latest name mark
    char package_name[name_reader_room]{};   // "" without a package declaration
    std::vector<local_count> local_counts;   // in the order of depth, innermost last

    // The compact source file.
    file_name source = file_name::none;
    const char *source_path = nullptr;          // as given, for the warnings' NAME
    char source_base[name_reader_room]{};       // the file's last component less ".java"
    char implicit_name[class_name_room]{};      // the implicit class's name: source_base, or ""
    bool top_level_members = false;             // the grammar reads fields and methods at the top level
    bool compact = false;                       // one has been read
    bool warned = false;                        // at the end of the first one
    bool in_top_type = false;                   // between a top-level type's name mark and its end
    char early_type[name_reader_room]{};        // the first top-level type read before that
    int implicit_anonymous_classes = 0;         // kept aside while a member type is read
    std::vector<local_count> implicit_local_counts;
};
naming_state names;

// Appends `text` to the 0-terminated name in `to` (room `room`), cut to fit.
void append(char *to, std::size_t room, std::string_view text) {
    std::size_t length = std::strlen(to);
    std::size_t fits = std::min(text.size(), room - 1 - length);
    std::memcpy(to + length, text.data(), fits);
    to[length + fits] = '\0';
}

void start_top_level_class(const char *name) {
    class_scope &top = class_scope_at(0);
    top.binary_name[0] = '\0';
    if (names.package_name[0] != '\0') {
        append(top.binary_name, sizeof top.binary_name, names.package_name);
        append(top.binary_name, sizeof top.binary_name, ".");
    }
    append(top.binary_name, sizeof top.binary_name, name);
    top.anonymous_classes = 0;
    names.local_counts.clear();
}

// The name being read is complete: it goes where it belongs. A type name
// that does not begin with an identifier was no declaration's.
void finish_reading() {
    if (names.being_read == reading::nothing)
        return;
    const char *name = name_reader_take();
    if (names.being_read == reading::package_name)
        append(names.package_name, sizeof names.package_name, name);
    else if (name[0] != '\0' && name[0] != '.' && class_scope_depth() == 0)
        start_top_level_class(name);
    names.being_read = reading::nothing;
}

void start_reading(reading what) {
    finish_reading();
    name_reader_start();
    names.being_read = what;
}

// The number of the next local class called `name` in the class at `at_depth`.
int next_local_number(int at_depth, const char *name) {
    for (auto entry = names.local_counts.rbegin(); entry != names.local_counts.rend() && entry->depth == at_depth; ++entry)
        if (entry->name == name)
            return ++entry->count;
    names.local_counts.push_back({at_depth, name, 1});
    return 1;
}

// The words that cannot name a class, nor so a compact source file.
bool is_reserved_word(std::string_view word) {
    static constexpr std::string_view reserved[] = {
        "_",          "abstract",  "assert",     "boolean",   "break",     "byte",       "case",
        "catch",      "char",      "class",      "const",     "continue",  "default",    "do",
        "double",     "else",      "enum",       "extends",   "false",     "final",      "finally",
        "float",      "for",       "goto",       "if",        "implements", "import",    "instanceof",
        "int",        "interface", "long",       "native",    "new",       "null",       "package",
        "private",    "protected", "public",     "return",    "short",     "static",     "strictfp",
        "super",      "switch",    "synchronized", "this",    "throw",     "throws",     "transient",
        "true",       "try",       "void",       "volatile",  "while",
    };
    return std::find(std::begin(reserved), std::end(reserved), word) != std::end(reserved);
}

// A Java identifier as javac takes it for a file's class: letters, digits,
// `_` and `$`, not a digit first, not a reserved word. Every byte of a UTF-8
// sequence counts as a letter.
bool is_java_identifier(std::string_view word) {
    auto letter = [](unsigned char c) { return c >= 0x80 || c == '_' || c == '$' || std::isalpha(c) != 0; };
    if (word.empty() || !letter(static_cast<unsigned char>(word[0])))
        return false;
    for (char c : word)
        if (!letter(static_cast<unsigned char>(c)) && std::isdigit(static_cast<unsigned char>(c)) == 0)
            return false;
    return !is_reserved_word(word);
}

// The file's fields and methods have no class name to go with when the file
// has none that javac takes.
void warn_of_file_name() {
    if (names.source == file_name::identifier)
        return;
    char text[name_reader_room + 256];
    if (names.source == file_name::none)
        std::snprintf(text, sizeof text,
                      "the fields and methods at the top level make this a compact source file, whose class is "
                      "named for its file: give --stdin-name=NAME.java; without it the frame names leave the "
                      "class's name out");
    else
        std::snprintf(text, sizeof text,
                      "the fields and methods at the top level make this a compact source file, whose class is "
                      "named for its file, and \"%s\" is not a Java identifier (javac refuses the file: bad file "
                      "name); the frame names leave the class's name out",
                      names.source_base);
    report_frame_name_warning(text, names.source_path != nullptr ? names.source_path : "<stdin>");
}

void warn_of_early_type() {
    if (names.early_type[0] == '\0')
        return;
    char text[class_name_room + 2 * name_reader_room + 256];
    std::snprintf(text, sizeof text,
                  "the type %s above is a member of this compact source file's class (%s$%s), but was named "
                  "as a top-level class (%s): put the fields and methods first",
                  names.early_type, names.implicit_name, names.early_type, names.early_type);
    report_frame_name_warning(text, names.source_path != nullptr ? names.source_path : "<stdin>");
}

// A field, a method or an anonymous class at the top level (its callers
// check that no nested body is open around it), outside every type: from
// here the top level is the implicit class.
void enter_compact_file() {
    if (names.compact || !names.top_level_members || names.in_top_type)
        return;
    names.compact = true;
    class_scope &top = class_scope_at(0);
    top.binary_name[0] = '\0';
    append(top.binary_name, sizeof top.binary_name, names.implicit_name);
    top.anonymous_classes = 0;
    names.local_counts.clear();
}

// A top-level type of a compact source file: a member of the implicit class,
// whose counts wait aside until its end.
void start_member_of_implicit_class(const char *name) {
    class_scope &top = class_scope_at(0);
    names.implicit_anonymous_classes = top.anonymous_classes;
    names.implicit_local_counts.swap(names.local_counts);
    names.local_counts.clear();
    top.binary_name[0] = '\0';
    append(top.binary_name, sizeof top.binary_name, names.implicit_name);
    append(top.binary_name, sizeof top.binary_name, "$");
    append(top.binary_name, sizeof top.binary_name, name);
    top.anonymous_classes = 0;
}

void end_member_of_implicit_class() {
    class_scope &top = class_scope_at(0);
    top.binary_name[0] = '\0';
    append(top.binary_name, sizeof top.binary_name, names.implicit_name);
    top.anonymous_classes = names.implicit_anonymous_classes;
    names.local_counts.swap(names.implicit_local_counts);
    names.implicit_local_counts.clear();
}

}  // namespace

void trace_package_keyword() {
    if (naming)
        start_reading(reading::package_name);
}

void trace_type_keyword() {
    if (naming)
        start_reading(reading::type_name);
}

void name_frame() {
    finish_reading();
    if (naming && class_scope_depth() == 0)
        enter_compact_file();
    frame_name[0] = '\0';
    append(frame_name, sizeof frame_name, class_scope_at(class_scope_depth()).binary_name);
    append(frame_name, sizeof frame_name, ".");
    append(frame_name, sizeof frame_name, tracing.method_name);
    frame_static = member_static;
    member_static = 0;
}

void frame_names_class_name(bool local) {
    if (!naming)
        return;
    if (names.being_read == reading::type_name) {
        name_reader_take();
        names.being_read = reading::nothing;
    }
    names.next_class_is_local = local;
}

void frame_names_top_type_name() {
    if (!naming)
        return;
    finish_reading();
    char name[name_reader_room];
    copy_last_identifier(name, sizeof name);
    if (names.compact) {
        start_member_of_implicit_class(name);
    } else {
        if (names.top_level_members && names.early_type[0] == '\0')
            std::strcpy(names.early_type, name);
        start_top_level_class(name);
    }
    names.in_top_type = true;
}

void frame_names_unit_start() { names.top_level_members = true; }

void frame_names_top_type_end() {
    if (!naming)
        return;
    names.in_top_type = false;
    if (names.compact)
        end_member_of_implicit_class();
}

void frame_names_top_member() {
    if (!naming)
        return;
    enter_compact_file();
    if (!names.compact || names.warned)
        return;
    names.warned = true;
    warn_of_file_name();
    warn_of_early_type();
}

void frame_names_source(const char *path) {
    names.source = file_name::none;
    names.source_path = path;
    names.source_base[0] = names.implicit_name[0] = '\0';
    if (path == nullptr)
        return;
    std::string_view base = path;
    base.remove_prefix(base.find_last_of('/') + 1);
    if (base.size() > 5 && base.substr(base.size() - 5) == ".java")
        base.remove_suffix(5);
    append(names.source_base, sizeof names.source_base, base);
    names.source = is_java_identifier(base) ? file_name::identifier : file_name::not_identifier;
    if (names.source == file_name::identifier)
        append(names.implicit_name, sizeof names.implicit_name, base);
}

void frame_names_before_scope() { finish_reading(); }

void frame_names_open_scope(class_scope &opened) {
    int depth = class_scope_depth();
    if (depth == 1)
        enter_compact_file();
    class_scope &enclosing = class_scope_at(depth - 1);
    std::strcpy(opened.binary_name, enclosing.binary_name);
    append(opened.binary_name, sizeof opened.binary_name, "$");
    if (opened.anonymous) {
        append(opened.binary_name, sizeof opened.binary_name, std::to_string(++enclosing.anonymous_classes));
    } else {
        if (names.next_class_is_local)
            append(opened.binary_name, sizeof opened.binary_name,
                   std::to_string(next_local_number(depth - 1, opened.simple_name)));
        append(opened.binary_name, sizeof opened.binary_name, opened.simple_name);
    }
    opened.anonymous_classes = 0;
    std::strcpy(opened.saved_frame_name, frame_name);
    opened.saved_frame_static = frame_static;
    member_static = 0;
}

void frame_names_close_scope(const class_scope &closed) {
    int depth = class_scope_depth();
    while (!names.local_counts.empty() && names.local_counts.back().depth == depth)
        names.local_counts.pop_back();
    std::strcpy(frame_name, closed.saved_frame_name);
    frame_static = closed.saved_frame_static;
    member_static = 0;
}

void frame_names_select(bool on) { naming = on; }

void frame_names_reset() {
    names = naming_state{};
    frame_name[0] = '\0';
    frame_static = member_static = 0;
}
