// --include and --exclude: path globs over the Java files below SRC, in the
// manner of rsync's and ripgrep's (as the man page gives them):
//
//   *      any run of characters within one name (no /)
//   **     any run of characters, / included; `**/` also matches no directory
//   ?      one character but /
//   [...]  one character of the set (a-z ranges; ! or ^ first negates), not /
//   \C     the character C itself
//
// A pattern with a / before its end is anchored at SRC and matched against
// the path below it (one leading / is dropped); one without matches the name
// of the file or of any directory above it, at any depth. A trailing /
// matches directories only. A directory matched matches every file below it.
// The last pattern that matches a file decides; a file that none matches is
// traced, unless some --include was given.
#include <string_view>

#include "tree/tree.hpp"

namespace tree {
namespace {

// Whether the class that starts p (at its `[`) holds `c`; *length is the
// class's length in p. False with *length 0 when the class has no `]`.
bool class_holds(std::string_view p, char c, std::size_t* length) {
    std::size_t at = 1;
    bool negated = at < p.size() && (p[at] == '!' || p[at] == '^');
    if (negated) ++at;
    bool held = false;
    for (bool first = true; at < p.size() && (first || p[at] != ']'); first = false) {
        char low = p[at] == '\\' && at + 1 < p.size() ? p[++at] : p[at];
        char high = low;
        if (at + 2 < p.size() && p[at + 1] == '-' && p[at + 2] != ']') {
            high = p[at + 2];
            at += 2;
        }
        held = held || (c >= low && c <= high);
        ++at;
    }
    if (at >= p.size()) {
        *length = 0;
        return false;
    }
    *length = at + 1;
    return c != '/' && held != negated;
}

bool glob_matches(std::string_view p, std::string_view s);

// `**` at the start of p: any run of characters; followed by a /, any run of
// whole directories, none included.
bool globstar_matches(std::string_view p, std::string_view s) {
    std::size_t stars = p.find_first_not_of('*');
    std::string_view rest = stars == std::string_view::npos ? std::string_view() : p.substr(stars);
    if (!rest.empty() && rest[0] == '/') {
        std::string_view after = rest.substr(1);
        if (glob_matches(after, s)) return true;
        for (std::size_t k = 0; k < s.size(); ++k) {
            if (s[k] == '/' && glob_matches(after, s.substr(k + 1))) return true;
        }
        return false;
    }
    for (std::size_t k = 0; k <= s.size(); ++k) {
        if (glob_matches(rest, s.substr(k))) return true;
    }
    return false;
}

// A single `*` at the start of p: any run within one name.
bool star_matches(std::string_view p, std::string_view s) {
    std::string_view rest = p.substr(1);
    for (std::size_t k = 0;; ++k) {
        if (glob_matches(rest, s.substr(k))) return true;
        if (k == s.size() || s[k] == '/') return false;
    }
}

bool glob_matches(std::string_view p, std::string_view s) {
    while (!p.empty()) {
        if (p[0] == '*') return p.size() > 1 && p[1] == '*' ? globstar_matches(p, s) : star_matches(p, s);
        if (s.empty()) return false;
        std::size_t length = 1;
        if (p[0] == '?') {
            if (s[0] == '/') return false;
        } else if (p[0] == '[') {
            if (!class_holds(p, s[0], &length)) return false;
        } else {
            char wanted = p[0];
            if (wanted == '\\' && p.size() > 1) wanted = p[length++];
            if (wanted != s[0]) return false;
        }
        p.remove_prefix(length);
        s.remove_prefix(1);
    }
    return s.empty();
}

// Every [ of the glob has its ].
bool well_formed(std::string_view glob) {
    for (std::size_t at = 0; at < glob.size(); ++at) {
        if (glob[at] == '\\') {
            ++at;
        } else if (glob[at] == '[') {
            std::size_t length = 0;
            class_holds(glob.substr(at), 'a', &length);
            if (length == 0) return false;
            at += length - 1;
        }
    }
    return true;
}

bool pattern_matches(const PathPattern& pattern, std::string_view relative) {
    std::size_t name_start = 0;
    for (std::size_t slash = relative.find('/');; slash = relative.find('/', slash + 1)) {
        bool directory = slash != std::string_view::npos;
        std::size_t end = directory ? slash : relative.size();
        if (directory || !pattern.directories_only) {
            std::string_view tried = pattern.anchored ? relative.substr(0, end)
                                                      : relative.substr(name_start, end - name_start);
            if (glob_matches(pattern.glob, tried)) return true;
        }
        if (!directory) return false;
        name_start = slash + 1;
    }
}

}  // namespace

bool add_pattern(std::vector<PathPattern>* patterns, const std::string& text, bool include) {
    PathPattern pattern;
    pattern.text = text;
    pattern.include = include;
    std::string glob = text;
    while (!glob.empty() && glob.back() == '/') {
        glob.pop_back();
        pattern.directories_only = true;
    }
    if (!glob.empty() && glob[0] == '/') {
        glob.erase(0, 1);
        pattern.anchored = true;
    }
    pattern.anchored = pattern.anchored || glob.find('/') != std::string::npos;
    if (glob.empty() || !well_formed(glob)) return false;
    pattern.glob = std::move(glob);
    patterns->push_back(std::move(pattern));
    return true;
}

bool excluded_by(const std::vector<PathPattern>& patterns, const std::string& relative) {
    bool any_include = false;
    for (auto pattern = patterns.rbegin(); pattern != patterns.rend(); ++pattern) {
        if (pattern_matches(*pattern, relative)) return !pattern->include;
        any_include = any_include || pattern->include;
    }
    return any_include;
}

}  // namespace tree
