// release: 1.0
// last release: 1.4
// main: modern.EnumAsName
// enum as the name of a variable, a field and a method, as Java 1.4 code wrote it; a keyword from 5 on.
package modern;

import java.util.Enumeration;
import java.util.Vector;

class EnumAsName {
    Enumeration enum;

    EnumAsName(Vector v) {
        enum = v.elements();
    }

    int enum() {
        int n = 0;
        while (enum.hasMoreElements()) {
            Object item = enum.nextElement();
            if (item == null)
                return -1;
            n++;
        }
        return n;
    }

    public static void main(String args[]) {
        Vector v = new Vector();
        v.addElement("a");
        v.addElement("b");
        Enumeration enum = v.elements();
        System.out.println(new EnumAsName(v).enum() + " " + enum.hasMoreElements());
    }
}
