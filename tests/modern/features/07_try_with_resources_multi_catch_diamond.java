// release: 7
// main: modern.Resources
// try-with-resources with one and several resources (and a trailing ;), multi-catch, the diamond, and a
// switch on strings.
package modern;

import java.io.IOException;
import java.io.StringReader;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

class Resource implements AutoCloseable {
    static final List<String> closed = new ArrayList<>();
    final String name;

    Resource(String name) {
        this.name = name;
    }

    public void close() {
        closed.add(name);
    }
}

class Resources {
    static int read(String text) throws IOException {
        try (StringReader reader = new StringReader(text)) {
            int n = 0;
            while (reader.read() >= 0)
                n++;
            return n;
        }
    }

    static String both() {
        try (Resource a = new Resource("a"); final Resource b = new Resource("b");) {
            return a.name + b.name;
        }
    }

    static int parse(String s) {
        try {
            if (s == null)
                throw new IllegalStateException();
            return Integer.parseInt(s);
        } catch (NumberFormatException | IllegalStateException e) {
            return -1;
        }
    }

    static int code(String word) {
        switch (word) {
        case "one":
            return 1;
        case "two":
            return 2;
        default:
            return 0;
        }
    }

    public static void main(String[] args) throws IOException {
        Map<String, List<Integer>> map = new HashMap<>();
        map.put("k", new ArrayList<>());
        System.out.println(read("four") + " " + both() + " " + Resource.closed + " " + parse("x") + " " + parse(null)
                           + " " + code("two") + " " + map.get("k").size());
    }
}
