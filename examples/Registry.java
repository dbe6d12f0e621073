// A static initializer and constructors with return statements. Neither
// gets enter or leave calls, but a return inside a constructor is still
// wrapped, with the name of the method header written before it; the
// runtime reports such a leave as unmatched.
public class Registry {
    static String names[];
    static int size;

    static {
        names = new String[2];
        size = 0;
    }

    String name;

    Registry(String n) {
        name = n;
        if (n.length() == 0)
            return;
        register(this);
    }

    static void register(Registry r) {
        if (size == names.length) {
            String bigger[] = new String[size * 2];
            for (int i = 0; i < size; i++)
                bigger[i] = names[i];
            names = bigger;
        }
        names[size++] = r.name;
    }

    static int count() {
        return size;
    }

    Registry() {
        this("anonymous");
        return;
    }

    public static void main(String args[]) {
        new Registry("alpha");
        new Registry("");
        new Registry("beta");
        new Registry();
        System.out.println("registered " + count() + ": " + names[0] + " " + names[1] + " " + names[2]);
    }
}
