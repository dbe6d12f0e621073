// The two roots and how paths are shown.
//
// DEST may not exist yet, so it is resolved one component at a time: each
// component that exists is resolved with realpath, the rest lexically (a
// directory this program creates has no links in it, so its `..` is the
// lexical parent). One root that is the other or lies inside it is refused,
// before anything is created and again after DEST was made (walk_tree).
// Paths alone do not tell when a mount shows one directory in two places
// (mount --bind), so the roots are compared three ways: by their resolved
// paths; by device and inode, each root against the other and the other's
// ancestors, as `..` leads up from it; and by the place each has in its
// filesystem, from the mount table (/proc/self/mountinfo), which also finds
// DEST shown by a mount of a directory below SRC.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

struct Place {
    dev_t device;
    ino_t inode;
};

// The directory at `path`, or the nearest of its ancestors that exists.
std::string existing_part(std::string path) {
    struct stat status;
    while (path.size() > 1 && stat(path.c_str(), &status) != 0) drop_last_component(&path);
    return path;
}

// Whether `place` is the directory at `path` or one of the directories `..`
// leads up to from it, to the root of the whole tree.
bool is_or_above(const std::string& path, const Place& place) {
    int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status, parent;
    bool found = false;
    while (fd >= 0 && !found && fstat(fd, &status) == 0) {
        found = status.st_dev == place.device && status.st_ino == place.inode;
        int up = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        bool at_top = up < 0 || (fstat(up, &parent) == 0 && parent.st_dev == status.st_dev &&
                                 parent.st_ino == status.st_ino);
        close(fd);
        fd = at_top ? -1 : up;
        if (at_top && up >= 0) close(up);
    }
    if (fd >= 0) close(fd);
    return found;
}

bool place_of(const std::string& path, Place* place) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return false;
    *place = {status.st_dev, status.st_ino};
    return true;
}

bool is_octal_escape(const std::string& field, std::size_t at) {
    if (field[at] != '\\' || at + 4 > field.size()) return false;
    for (std::size_t k = at + 1; k < at + 4; ++k) {
        if (field[k] < '0' || field[k] > '7') return false;
    }
    return true;
}

// A field of the mount table with its escapes (\040 for a space) undone.
std::string unescaped_field(const std::string& field) {
    std::string text;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (is_octal_escape(field, at)) {
            text += static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 + (field[at + 3] - '0'));
            at += 3;
        } else {
            text += field[at];
        }
    }
    return text;
}

// A resolved path as the filesystem under it knows it: the device of the
// mount that holds it (as major:minor) and its path from that filesystem's
// root. False when the mount table cannot be read.
bool filesystem_path(const std::string& path, std::string* device, std::string* inside) {
    std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (table == nullptr) return false;
    std::string best_point;
    bool found = false;
    char* line = nullptr;
    std::size_t room = 0;
    while (getline(&line, &room, table) > 0) {
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ...
        char numbers[64], root[PATH_MAX + 1], point_field[PATH_MAX + 1];
        if (std::sscanf(line, "%*s %*s %63s %4096s %4096s", numbers, root, point_field) != 3) continue;
        std::string point = unescaped_field(point_field);
        // The mount on top at the longest mount point holding the path.
        if (!lies_within(path, point) || point.size() < best_point.size()) continue;
        best_point = point;
        *device = numbers;
        std::string rest = point == "/" ? path : path.substr(point.size());
        *inside = unescaped_field(root);
        if (!rest.empty() && rest != "/") *inside = joined(*inside, rest[0] == '/' ? rest.substr(1) : rest);
        found = true;
    }
    std::free(line);
    std::fclose(table);
    return found;
}

// Whether `inner` is `outer` or lies inside it in the filesystem, whatever
// mounts show them where.
bool within_through_mounts(const std::string& inner, const std::string& outer) {
    Place outer_place;
    if (place_of(outer, &outer_place) && is_or_above(existing_part(inner), outer_place)) return true;
    std::string inner_device, inner_path, outer_device, outer_path;
    return filesystem_path(inner, &inner_device, &inner_path) && filesystem_path(outer, &outer_device, &outer_path) &&
           inner_device == outer_device && lies_within(inner_path, outer_path);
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

bool roots_apart(const Roots& roots) {
    if (within_through_mounts(roots.destination, roots.source)) {
        std::fprintf(stderr, "vorlen-tree: refusing to write into SRC: DEST %s is SRC %s or lies inside it\n",
                     shown_path(roots.destination).c_str(), shown_path(roots.source).c_str());
        return false;
    }
    if (within_through_mounts(roots.source, roots.destination)) {
        std::fprintf(stderr, "vorlen-tree: refusing to write over SRC: SRC %s lies inside DEST %s\n",
                     shown_path(roots.source).c_str(), shown_path(roots.destination).c_str());
        return false;
    }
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
