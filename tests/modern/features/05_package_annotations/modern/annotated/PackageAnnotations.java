// release: 1.1
// main: modern.annotated.PackageAnnotations
// A class in a package whose package-info.java carries annotations, reading one of them back.
package modern.annotated;

public class PackageAnnotations {
    static String marked() {
        Marked marked = PackageAnnotations.class.getPackage().getAnnotation(Marked.class);
        if (marked == null)
            return "unmarked";
        return marked.value() + marked.level();
    }

    static int depth(String name, int from) {
        int dot = name.indexOf('.', from);
        if (dot < 0)
            return 1;
        return 1 + depth(name, dot + 1);
    }

    public static void main(String[] args) {
        System.out.println(marked() + " " + depth(PackageAnnotations.class.getName(), 0));
    }
}
