// release: 1.1
// main: modern.Initializers
// Constructors (one that returns early, one that calls this(...)), instance and static initializers,
// none of them traced, and a method right after each, which is.
package modern;

class Initializers {
    static int created;
    static final int[] table;
    int size;

    static {
        table = new int[4];
        for (int i = 0; i < table.length; i++)
            table[i] = i * i;
    }

    {
        size = 1;
        created++;
    }

    Initializers(int start) {
        if (start < 0)
            return;
        size = size + start;
    }

    int grow(int by) {
        size += by;
        return size;
    }

    Initializers() {
        this(table[2]);
        if (size > 100) {
            return;
        }
        size++;
    }

    static int square(int i) {
        if (i < table.length)
            return table[i];
        return i * i;
    }

    public static void main(String[] args) {
        System.out.println(new Initializers(-1).size + " " + new Initializers().grow(2) + " " + square(3) + " "
                           + square(7) + " " + created);
    }
}
