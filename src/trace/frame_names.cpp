// Frame names for the exact form: the binary name of the class that declares
// each method, as javac writes it into the class file and the JVM shows it in
// a stack trace.
//
// The grammar captures no class name, so the names are read from the tokens
// after the keywords: the hook after "package" and the one after "class" or
// "interface" start the scanner's name reader, which reads the name back
// from the input the scanner has passed once it is wanted. A package
// declaration comes before every type, so the package name is complete when
// the next type keyword is read; a type's name is complete when its first
// method header is. In the early dialect every class is a top-level one:
// the binary name is the package name, a ".", and the class's identifier.
#include "trace/frame_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "scanner/scanner.h"
#include "trace/trace.h"

char frame_name[frame_name_room];
int frame_static;
int member_static;

namespace {

// What the name reader is reading, if anything.
enum class reading { nothing, package_name, type_name };

// naming state
bool naming = false;                       // the exact form: the hooks read names
reading being_read = reading::nothing;
char package_name[name_reader_room];       // "" without a package declaration
char class_name[frame_name_room];          // binary name of the class whose members are read

// Appends `text` to the 0-terminated name in `to` (room `room`), cut to fit.
void append(char *to, std::size_t room, std::string_view text) {
    std::size_t length = std::strlen(to);
    std::size_t fits = std::min(text.size(), room - 1 - length);
    std::memcpy(to + length, text.data(), fits);
    to[length + fits] = '\0';
}

// The name being read is complete: it goes where it belongs.
void finish_reading() {
    if (being_read == reading::nothing)
        return;
    const char *name = name_reader_take();
    if (being_read == reading::package_name) {
        append(package_name, sizeof package_name, name);
    } else {
        class_name[0] = '\0';
        if (package_name[0] != '\0') {
            append(class_name, sizeof class_name, package_name);
            append(class_name, sizeof class_name, ".");
        }
        append(class_name, sizeof class_name, name);
    }
    being_read = reading::nothing;
}

void start_reading(reading what) {
    finish_reading();
    name_reader_start();
    being_read = what;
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
    append(frame_name, sizeof frame_name, class_name);
    append(frame_name, sizeof frame_name, ".");
    append(frame_name, sizeof frame_name, method_name);
    frame_static = member_static;
    member_static = 0;
}

void frame_names_select(bool on) { naming = on; }

void frame_names_reset() {
    being_read = reading::nothing;
    package_name[0] = class_name[0] = frame_name[0] = '\0';
    frame_static = member_static = 0;
}
