// Frame names for the exact form of the insertion: the name the JVM's own
// stack trace gives a method's frame (the binary name of the declaring
// class, a ".", the method's identifier), and whether the method's own
// modifiers include static.
#pragma once

#include <cstddef>

// Room for a class's binary name, and for a frame name: that, a "." and a
// method identifier. Longer names are cut.
constexpr std::size_t class_name_room = 2048;
constexpr std::size_t frame_name_room = class_name_room + 1 + 513;

// The frame name of the most recent method header ("shop.Cart$Line.total");
// written by name_frame.
extern char frame_name[frame_name_room];
// 1: that method has static among its own modifiers.
extern int frame_static;
// 1: a static modifier has been read since the start of the member being
// read. Set by the static modifier; cleared at the end of a member (a ";"),
// at a nested class body's braces, and taken over by name_frame.
extern int member_static;

// At a method-name mark, with method_name just captured: frame_name and
// frame_static for that method.
void name_frame();

// The scope marks of the 1.1 grammar: the name mark of a member or local
// class (its identifier has just been read), and the opening and closing
// brace of a nested class body. At an opening brace, before_scope runs while
// the enclosing body is still the innermost (a name being read is one of its
// own), open_scope once the body's record is pushed, to name it; close_scope
// before the record is popped.
struct class_scope;
void frame_names_class_name(bool local);
// The name mark of a top-level type (the modern grammar): its identifier has just been read.
void frame_names_top_type_name();

// A compact source file (the modern grammar): fields and methods at the top
// level make the file's class implicit, named for the file, and every
// top-level type of the file a member of it. The unit's start says that the
// grammar reads such members; the end of a top-level type and of a top-level
// field or method are the other marks, and a method's name or an anonymous
// class at the top level tells it too. The warnings wait for the end of the
// first member: a release that refuses compact source files refuses it there.
void frame_names_unit_start();
void frame_names_top_type_end();
void frame_names_top_member();
// The file a run reads (nullptr when it has no name): its last component less
// ".java" names the class of a compact source file, and the path the
// warnings' lines (<stdin> without it).
void frame_names_source(const char *path);
void frame_names_before_scope();
void frame_names_open_scope(class_scope &opened);
void frame_names_close_scope(const class_scope &closed);

// Whether the hooks read names (the exact form) or do nothing.
void frame_names_select(bool on);
// Back to the state at program start.
void frame_names_reset();
