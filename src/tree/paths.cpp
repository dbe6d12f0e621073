// The two roots and how paths are shown.
//
// DEST may not exist yet, so it is resolved one component at a time: each
// component that exists is resolved with realpath, the rest lexically (a
// directory this program creates has no links in it, so its `..` is the
// lexical parent). One root that is the other or lies inside it is refused,
// before anything is created and again after DEST was made (walk_tree).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tree/tree.hpp"

namespace tree {
namespace {

// Turns SRC and DEST into absolute paths with links resolved, refuses a pair where one holds the
// other, and prepares paths for use and for messages. resolve_roots takes SRC through realpath,
// DEST through resolve_destination, and hands both to roots_apart, which compares them as text
// with lies_within. That comparison means something only for resolved paths, so the order must
// stay. joined builds a path below a root, and shown_path makes a path printable on one line.
bool resolved_path(const std::string& path, std::string* resolved) {
    // Given a null buffer, realpath allocates the result itself, which is why it is freed below.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return false;
    *resolved = real;
    std::free(real);
    return true;
}

std::string current_directory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
}

// Expects an absolute path: /a/b becomes /a, /a becomes /, and / stays as it is, so a .. at the
// root goes nowhere.
void drop_last_component(std::string* path) {
    std::size_t slash = path->rfind('/');
    path->resize(slash == 0 || slash == std::string::npos ? 1 : slash);
}

void append_component(std::string* path, const std::string& component) {
    if (path->back() != '/') *path += '/';
    *path += component;
}

// DEST made absolute, with every existing prefix resolved; false with errno.
bool resolve_destination(const std::string& given, std::string* resolved) {
    // A relative DEST starts from the current directory, an absolute one from the root, so the
    // path is absolute from the first step on.
    std::string path = given[0] == '/' ? std::string("/") : current_directory();
    std::size_t start = 0;
    while (start <= given.size()) {
        std::size_t end = given.find('/', start);
        if (end == std::string::npos) end = given.size();
        std::string component = given.substr(start, end - start);
        // For the last component end is the length of the string, so start goes one past it and
        // the loop ends. A trailing slash gives one more, empty component, which is skipped.
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            drop_last_component(&path);
            continue;
        }
        append_component(&path, component);
        std::string real;
        if (resolved_path(path, &real)) {
            // The resolved form replaces the path before the next component is read, so that a
            // later .. leaves the target of a link and not the link's own directory. If /a/b links
            // to /d/e, then /a/b/../c gives /d/c, not /a/c.
            path = real;
        } else if (errno != ENOENT) {
            return false;
        }
    }
    *resolved = path;
    return true;
}

bool lies_within(const std::string& inner, const std::string& outer) {
    if (inner == outer || outer == "/") return true;
    // The slash after the common part is needed: /w/src2 starts with /w/src but does not lie
    // within it. The root is handled above, since it already ends in the slash this test looks
    // for.
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// Length of the valid UTF-8 sequence at text[at] that is not a control
// character, or 0.
std::size_t utf8_sequence(const std::string& text, std::size_t at) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(at);
    std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (length == 0 || lead > 0xf4 || at + length > text.size()) return 0;
    // The mask drops the length bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
    // for four. For c3 a9 this leaves 3, and the next byte makes it 3 << 6 | 0x29, which is 0xe9.
    unsigned code = lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xc0) != 0x80) return 0;
        code = code << 6 | (byte(at + k) & 0x3f);
    }
    // The smallest code that needs each length, to refuse overlong forms: e0 9f bf decodes to
    // 0x7ff, below the 0x800 that three bytes start at.
    static constexpr unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool surrogate = code >= 0xd800 && code <= 0xdfff;
    bool c1_control = code < 0xa0;
    if (code < smallest[length] || code > 0x10ffff || surrogate || c1_control) return 0;
    return length;
}

void append_escaped_byte(std::string* shown, unsigned char byte) {
    switch (byte) {
    case '\n': *shown += "\\n"; return;
    case '\t': *shown += "\\t"; return;
    case '\r': *shown += "\\r"; return;
    // The backslash is doubled so that a name holding a backslash and an n is not shown like one
    // holding a line end.
    case '\\': *shown += "\\\\"; return;
    default: break;
    }
    // Room for the backslash, the x, two digits and the closing NUL.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    *shown += escape;
}

}  // namespace

std::string shown_path(const std::string& path) {
    std::string shown;
    for (std::size_t at = 0; at < path.size();) {
        unsigned char byte = static_cast<unsigned char>(path[at]);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            shown += path[at++];
        } else if (std::size_t length = byte >= 0x80 ? utf8_sequence(path, at) : 0) {
            shown.append(path, at, length);
            at += length;
        } else {
            // Only one byte is escaped before trying again, so a valid sequence right after a
            // broken one is still shown as it is.
            append_escaped_byte(&shown, byte);
            ++at;
        }
    }
    return shown;
}

// Trailing slashes go first, except for the root's own: src// and a give src/a, / and a give /a. A
// root of . is left out, so messages show a and not ./a.
std::string joined(const std::string& root, const std::string& relative) {
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == ".") return relative.empty() ? base : relative;
    if (relative.empty()) return base;
    return base == "/" ? base + relative : base + '/' + relative;
}

std::optional<Roots> resolve_roots(const Options& options) {
    Roots roots;
    roots.shown_source = options.source;
    roots.shown_destination = options.destination;
    struct stat status;
    // stat runs only once realpath has succeeded, so errno belongs to whichever of the two failed.
    if (!resolved_path(options.source, &roots.source) || stat(roots.source.c_str(), &status) != 0) {
        std::fprintf(stderr, "vorlen-tree: %s: %s\n", shown_path(options.source).c_str(), std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "vorlen-tree: %s: not a directory\n", shown_path(options.source).c_str());
        return std::nullopt;
    }
    // Without a DEST there is nothing to compare; the empty destination stays and tells the caller
    // so.
    if (options.destination.empty()) return roots;
    if (!resolve_destination(options.destination, &roots.destination)) {
        std::fprintf(stderr, "vorlen-tree: %s: %s\n", shown_path(options.destination).c_str(), std::strerror(errno));
        return std::nullopt;
    }
    if (!roots_apart(roots)) return std::nullopt;
    return roots;
}

// Both directions are needed, as either root may hold the other. Equal roots are caught by the
// first test, so the second message is about SRC strictly inside DEST.
bool roots_apart(const Roots& roots) {
    if (lies_within(roots.destination, roots.source)) {
        std::fprintf(stderr, "vorlen-tree: refusing to write into SRC: DEST %s is SRC %s or lies inside it\n",
                     shown_path(roots.destination).c_str(), shown_path(roots.source).c_str());
        return false;
    }
    if (lies_within(roots.source, roots.destination)) {
        std::fprintf(stderr, "vorlen-tree: refusing to write over SRC: SRC %s lies inside DEST %s\n",
                     shown_path(roots.source).c_str(), shown_path(roots.destination).c_str());
        return false;
    }
    return true;
}

}  // namespace tree
