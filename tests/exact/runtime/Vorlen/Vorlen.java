// A test runtime for the exact form: at each enter it compares the name passed
// with the frame the JVM itself shows for the caller (declaring class, ".",
// method), and the receiver with the method's own static modifier; at each
// leave, the name with the innermost call still open on the thread. At exit
// it writes one line of counts to standard error, after a line for every
// call that did not agree.
package Vorlen;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayDeque;
import java.util.Set;
import java.util.TreeSet;

public final class Vorlen {
    private static final ThreadLocal<ArrayDeque<String>> open = ThreadLocal.withInitial(ArrayDeque::new);
    private static final Set<String> entered = new TreeSet<>();
    private static int enters, leaves, faults, stillOpen;

    static {
        Runtime.getRuntime().addShutdownHook(new Thread(Vorlen::report));
    }

    private Vorlen() {}

    public static synchronized void enter(String name, Object receiver) {
        enters++;
        entered.add(name);
        StackTraceElement caller = new Throwable().getStackTrace()[1];
        String frame = caller.getClassName() + "." + caller.getMethodName();
        if (!frame.equals(name))
            fault("enter " + name + ": the JVM names the frame " + frame);
        checkReceiver(name, caller, receiver);
        open.get().push(name);
        stillOpen++;
    }

    public static synchronized void leave(String name, Object receiver) {
        leaves++;
        String innermost = open.get().poll();
        if (innermost != null) stillOpen--;
        if (!name.equals(innermost))
            fault("leave " + name + ": the innermost open call is " + innermost);
    }

    // null exactly for a static method; otherwise an instance of the declaring class. The frame
    // names the method, not its overload: one of that name must be static, or an instance one.
    private static void checkReceiver(String name, StackTraceElement caller, Object receiver) {
        Class<?> declaring;
        try {
            declaring = Class.forName(caller.getClassName());
        } catch (ClassNotFoundException e) {
            fault("enter " + name + ": no class " + caller.getClassName());
            return;
        }
        boolean found = false, matches = false;
        for (Method m : declaring.getDeclaredMethods()) {
            if (!m.getName().equals(caller.getMethodName())) continue;
            found = true;
            matches |= Modifier.isStatic(m.getModifiers()) == (receiver == null);
        }
        if (!found)
            fault("enter " + name + ": " + declaring.getName() + " declares no such method");
        else if (!matches)
            fault("enter " + name + ": receiver " + (receiver == null ? "null" : "this") + ", but no "
                  + (receiver == null ? "static" : "instance") + " method of that name");
        else if (receiver != null && !declaring.isInstance(receiver))
            fault("enter " + name + ": the receiver is a " + receiver.getClass().getName());
    }

    private static void fault(String text) {
        faults++;
        System.err.println("vorlen-test: " + text);
    }

    private static synchronized void report() {
        System.err.println("vorlen-test: " + enters + " enters, " + leaves + " leaves, " + faults
                           + " faults, " + stillOpen + " open; entered " + String.join(" ", entered));
    }
}
