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
#include "trace/frame_names.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// Chosen at start by frame_names_select.
bool naming = false;                       // the exact form: the hooks read names

// What a run has read of the names; the classes themselves are the scope
// records (trace/class_scopes.h).
struct naming_state {
    reading being_read = reading::nothing;
    bool next_class_is_local = false;        // said by the latest name mark
    char package_name[name_reader_room]{};   // "" without a package declaration
    std::vector<local_count> local_counts;   // in the order of depth, innermost last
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
    start_top_level_class(name);
}

void frame_names_before_scope() { finish_reading(); }

void frame_names_open_scope(class_scope &opened) {
    int depth = class_scope_depth();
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
