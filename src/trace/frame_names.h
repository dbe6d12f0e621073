// Frame names for the exact form of the insertion: the name the JVM's own
// stack trace gives a method's frame (the binary name of the declaring
// class, a ".", the method's identifier), and whether the method's own
// modifiers include static.
#pragma once

#include <cstddef>

constexpr std::size_t frame_name_room = 4096;

// The frame name of the most recent method header ("shop.Cart.total"), cut
// to frame_name_room - 1 bytes; written by name_frame.
extern char frame_name[frame_name_room];
// 1: that method has static among its own modifiers.
extern int frame_static;
// 1: a static modifier has been read since the start of the member being
// read. Set by the static modifier; cleared at the end of a member (a ";")
// and taken over by name_frame.
extern int member_static;

// At a method-name mark, with method_name just captured: frame_name and
// frame_static for that method.
void name_frame();

// Whether the hooks read names (the exact form) or do nothing.
void frame_names_select(bool on);
// Back to the state at program start.
void frame_names_reset();
