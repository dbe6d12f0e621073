// The scope routines of the 1.1 grammar's nested class bodies, called as the
// parser calls them: what an opening mark saves, a closing mark restores, at
// any depth (also past the scope stack's first growth), and what the
// accessors tell of the innermost body.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "trace/trace.h"

namespace {

void set_method(const std::string &name, int is_static) {
    std::strcpy(tracing.method_name, name.c_str());
    tracing.static_flag = is_static;
}

TEST(ClassScopes, ABodyStartsAsTheInputAndGivesBackWhatItSaved) {
    trace_reset();
    set_method("main", 1);
    trace_anonymous_class_open();
    EXPECT_STREQ(tracing.method_name, "");
    EXPECT_EQ(tracing.static_flag, 0);
    EXPECT_EQ(class_scope_depth(), 1);
    EXPECT_TRUE(class_scope_anonymous());
    EXPECT_STREQ(class_scope_name(), "");
    set_method("run", 0);
    tracing.return_flag = 1;
    trace_class_close();
    EXPECT_STREQ(tracing.method_name, "main");
    EXPECT_EQ(tracing.static_flag, 1);
    EXPECT_EQ(tracing.return_flag, 0);
    EXPECT_EQ(class_scope_depth(), 0);
    EXPECT_FALSE(class_scope_anonymous());
    trace_reset();
}

TEST(ClassScopes, NestedBodiesRestoreInOrderPastTheFirstGrowth) {
    trace_reset();
    constexpr int depth = 40;
    for (int level = 0; level < depth; ++level) {
        set_method("m" + std::to_string(level), level % 2);
        if (level % 3 == 0)
            trace_anonymous_class_open();
        else
            trace_class_open();
        EXPECT_EQ(class_scope_depth(), level + 1);
        EXPECT_EQ(class_scope_anonymous(), level % 3 == 0);
    }
    for (int level = depth - 1; level >= 0; --level) {
        trace_class_close();
        EXPECT_EQ(tracing.method_name, "m" + std::to_string(level));
        EXPECT_EQ(tracing.static_flag, level % 2);
    }
    EXPECT_EQ(class_scope_depth(), 0);
    trace_reset();
}

// A lambda's block inside a method: nothing inside it is wrapped, an
// anonymous class inside it is traced, and the method's state comes back.
TEST(ClassScopes, AnUntracedBodyExcludesItsInsideAndGivesBackWhatItSaved) {
    trace_reset();
    set_method("run", 1);
    tracing.return_flag = 1;
    trace_untraced_open();
    EXPECT_TRUE(tracing.name_excluded);
    trace_anonymous_class_open();
    EXPECT_FALSE(tracing.name_excluded);
    EXPECT_STREQ(tracing.method_name, "");
    trace_class_close();
    EXPECT_TRUE(tracing.name_excluded);
    trace_untraced_close();
    EXPECT_FALSE(tracing.name_excluded);
    EXPECT_STREQ(tracing.method_name, "run");
    EXPECT_EQ(tracing.static_flag, 1);
    EXPECT_EQ(tracing.return_flag, 1);
    trace_reset();
}

}  // namespace
