/*
 * The frames on the current thread's stack, named as the exact form names its calls ("Class.method"),
 * for the open calls to be checked against them once a StackOverflowError may have cost a leave
 * (CallStack.closeGone). StackWalker (Java 9 on) is found at run time, as the runtime loads on
 * Java 8 too; there a Throwable's stack trace stands in for it, which the virtual machine cuts at some
 * depth (1024 frames by default): a trace that long tells nothing.
 */
package Vorlen;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import java.util.function.Function;
import java.util.stream.Stream;

final class JavaStack {
    private static final int CUT_TRACE = 1024;
    private static final String ENTER = Vorlen.class.getName() + ".enter";

    private JavaStack() {
    }

    /**
     * How many of the thread's open calls, from the outermost, still have their frame on the stack, in
     * order: the calls above them have ended without their leave. -1 where the stack cannot be read.
     * A call named otherwise than a frame (the default form's names) is taken as open. While entering,
     * the frame that calls the enter is not yet among the open calls, and is not matched.
     */
    static int liveCalls(CallStack calls, boolean entering) {
        List<String> frames = frames();
        if (frames == null) {
            return -1;
        }
        int end = entering ? callerOf(frames, ENTER) : frames.size();
        int next = 0;
        for (int i = 0; i < calls.depth; i++) {
            String method = calls.methodAt(i);
            if (method.indexOf('.') < 0) {
                continue;
            }
            while (next < end && !frames.get(next).equals(method)) {
                next++;
            }
            if (next == end) {
                return i;
            }
            next++;
        }
        return calls.depth;
    }

    /** The index of the frame that called the innermost frame named runtime, or frames' size if none does. */
    private static int callerOf(List<String> frames, String runtime) {
        int at = frames.lastIndexOf(runtime);
        return at > 0 ? at - 1 : frames.size();
    }

    /** The frames' names, the outermost first; null where they cannot all be read. */
    private static List<String> frames() {
        List<String> names = Walker.INSTANCE != null ? Walker.INSTANCE.names() : null;
        if (names != null) {
            return names;
        }
        StackTraceElement[] trace = new Throwable().getStackTrace();
        if (trace.length >= CUT_TRACE) {
            return null;
        }
        names = new ArrayList<>(trace.length);
        for (int i = trace.length - 1; i >= 0; i--) {
            names.add(trace[i].getClassName() + "." + trace[i].getMethodName());
        }
        return names;
    }

    /**
     * java.lang.StackWalker through method handles (a third of the cost of a walk through reflection);
     * INSTANCE is null before Java 9.
     */
    private static final class Walker implements Function<Stream<?>, List<String>> {
        static final Walker INSTANCE = find();

        private final Object walker;
        private final MethodHandle walk;
        private final MethodHandle className;
        private final MethodHandle methodName;

        private Walker(Object walker, MethodHandle walk, MethodHandle className, MethodHandle methodName) {
            this.walker = walker;
            this.walk = walk;
            this.className = className;
            this.methodName = methodName;
        }

        private static Walker find() {
            try {
                Class<?> type = Class.forName("java.lang.StackWalker");
                Class<?> frame = Class.forName("java.lang.StackWalker$StackFrame");
                MethodHandles.Lookup lookup = MethodHandles.publicLookup();
                MethodType named = MethodType.methodType(String.class, Object.class);
                MethodType walking = MethodType.methodType(Object.class, Object.class, Function.class);
                return new Walker(type.getMethod("getInstance").invoke(null),
                                  lookup.unreflect(type.getMethod("walk", Function.class)).asType(walking),
                                  lookup.unreflect(frame.getMethod("getClassName")).asType(named),
                                  lookup.unreflect(frame.getMethod("getMethodName")).asType(named));
            } catch (ReflectiveOperationException | RuntimeException e) {
                return null;
            }
        }

        /**
         * The frames' names, the outermost first; null where the walk fails. An Error of the walk (a
         * StackOverflowError: the stack is still full) is thrown as it is, to be tried again.
         */
        @SuppressWarnings("unchecked")
        List<String> names() {
            try {
                return (List<String>) walk.invokeExact(walker, (Function<?, ?>) this);
            } catch (Error e) {
                throw e;
            } catch (Throwable e) {
                return null;
            }
        }

        /** The frames the walk gives, innermost first, as names outermost first. */
        @Override
        public List<String> apply(Stream<?> frames) {
            List<String> names = new ArrayList<>();
            try {
                for (Iterator<?> i = frames.iterator(); i.hasNext();) {
                    Object frame = i.next();
                    names.add((String) className.invokeExact(frame) + "." + (String) methodName.invokeExact(frame));
                }
            } catch (Error e) {
                throw e;
            } catch (Throwable e) {
                return null;
            }
            java.util.Collections.reverse(names);
            return names;
        }
    }
}
