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
#include "trace/trace.h"

char frame_name[frame_name_room];
int frame_static;
int member_static;

namespace {

// What the name reader is reading, if anything.
enum class reading { nothing, package_name, type_name };

// A class whose members are being read, and what its body saved.
struct class_scope {
    char binary_name[class_name_room];
    int anonymous_classes;                 // numbered so far directly inside it
    char saved_frame_name[frame_name_room];
    int saved_frame_static;
};

// The local classes of one name numbered so far in the class at `depth`.
struct local_count {
    int depth;
    std::string name;
    int count;
};

// naming state
bool naming = false;                       // the exact form: the hooks read names
reading being_read = reading::nothing;
bool next_class_is_local = false;          // said by the latest name mark
char package_name[name_reader_room];       // "" without a package declaration
// scopes[0] is the top-level class, scopes[d] the nested class at depth d;
// a vector that grows with the nesting and keeps its storage.
std::vector<class_scope> scopes(1);
int depth = 0;
std::vector<local_count> local_counts;     // in the order of depth, innermost last

// Appends `text` to the 0-terminated name in `to` (room `room`), cut to fit.
void append(char *to, std::size_t room, std::string_view text) {
    std::size_t length = std::strlen(to);
    std::size_t fits = std::min(text.size(), room - 1 - length);
    std::memcpy(to + length, text.data(), fits);
    to[length + fits] = '\0';
}

void start_top_level_class(const char *name) {
    class_scope &top = scopes[0];
    top.binary_name[0] = '\0';
    if (package_name[0] != '\0') {
        append(top.binary_name, sizeof top.binary_name, package_name);
        append(top.binary_name, sizeof top.binary_name, ".");
    }
    append(top.binary_name, sizeof top.binary_name, name);
    top.anonymous_classes = 0;
    local_counts.clear();
}

// The name being read is complete: it goes where it belongs. A type name
// that does not begin with an identifier was no declaration's.
void finish_reading() {
    if (being_read == reading::nothing)
        return;
    const char *name = name_reader_take();
    if (being_read == reading::package_name)
        append(package_name, sizeof package_name, name);
    else if (name[0] != '\0' && name[0] != '.' && depth == 0)
        start_top_level_class(name);
    being_read = reading::nothing;
}

void start_reading(reading what) {
    finish_reading();
    name_reader_start();
    being_read = what;
}

// The number of the next local class called `name` in the class at `at_depth`.
int next_local_number(int at_depth, const char *name) {
    for (auto entry = local_counts.rbegin(); entry != local_counts.rend() && entry->depth == at_depth; ++entry)
        if (entry->name == name)
            return ++entry->count;
    local_counts.push_back({at_depth, name, 1});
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
    append(frame_name, sizeof frame_name, scopes[depth].binary_name);
    append(frame_name, sizeof frame_name, ".");
    append(frame_name, sizeof frame_name, method_name);
    frame_static = member_static;
    member_static = 0;
}

void frame_names_class_name(bool local) {
    if (!naming)
        return;
    if (being_read == reading::type_name) {
        name_reader_take();
        being_read = reading::nothing;
    }
    next_class_is_local = local;
}

void frame_names_open_scope(bool anonymous, const char *simple_name) {
    finish_reading();
    char name[class_name_room];
    std::strcpy(name, scopes[depth].binary_name);
    append(name, sizeof name, "$");
    if (anonymous) {
        append(name, sizeof name, std::to_string(++scopes[depth].anonymous_classes));
    } else {
        if (next_class_is_local)
            append(name, sizeof name, std::to_string(next_local_number(depth, simple_name)));
        append(name, sizeof name, simple_name);
    }
    if (++depth == static_cast<int>(scopes.size()))
        scopes.emplace_back();
    class_scope &scope = scopes[depth];
    std::strcpy(scope.binary_name, name);
    scope.anonymous_classes = 0;
    std::strcpy(scope.saved_frame_name, frame_name);
    scope.saved_frame_static = frame_static;
    member_static = 0;
}

void frame_names_close_scope() {
    while (!local_counts.empty() && local_counts.back().depth == depth)
        local_counts.pop_back();
    const class_scope &scope = scopes[depth--];
    std::strcpy(frame_name, scope.saved_frame_name);
    frame_static = scope.saved_frame_static;
    member_static = 0;
}

void frame_names_select(bool on) { naming = on; }

void frame_names_reset() {
    being_read = reading::nothing;
    next_class_is_local = false;
    package_name[0] = frame_name[0] = '\0';
    frame_static = member_static = 0;
    scopes.assign(1, class_scope{});
    depth = 0;
    local_counts.clear();
}
