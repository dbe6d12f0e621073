// release: 8
// main: modern.TypeAnnotations
// Annotations on types (in fields, generics, arrays, casts, throws, new, type parameters and bounds),
// a receiver parameter, and casts to an intersection type, of a lambda and of a plain value.
package modern;

import java.io.Serializable;
import java.lang.annotation.ElementType;
import java.lang.annotation.Target;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Supplier;

@Target({ ElementType.TYPE_USE, ElementType.TYPE_PARAMETER })
@interface NonNull {
}

@Target(ElementType.TYPE_USE)
@interface Size {
    int value();
}

class TypeAnnotations<@NonNull T extends @NonNull Object> {
    @NonNull List<@NonNull String> names = new ArrayList<@NonNull String>();
    String @Size(2) [] pair = new String @Size(2) [2];

    int count(@NonNull TypeAnnotations<T> this, List<? extends @NonNull T> items) throws @NonNull RuntimeException {
        int n = 0;
        for (@NonNull T item : items) {
            if (item == null)
                return -1;
            n++;
        }
        return n;
    }

    static String label(Object o) {
        String s = (@NonNull String) o;
        return s + ((Comparable<String> & Serializable) s).compareTo("a");
    }

    @SuppressWarnings("unchecked")
    static int made() {
        Supplier<Integer> seven = (Supplier<Integer> & Serializable) () -> 7;
        Runnable r = (Runnable & @NonNull Serializable) () -> {
            return;
        };
        r.run();
        return seven.get();
    }

    public static void main(String[] args) {
        List<String> items = new ArrayList<>();
        items.add("x");
        System.out.println(new TypeAnnotations<String>().count(items) + " " + label("b") + " " + made());
    }
}
