import com.sun.source.tree.CompilationUnitTree;
import com.sun.source.tree.LineMap;
import com.sun.source.tree.MethodTree;
import com.sun.source.util.JavacTask;
import com.sun.source.util.SourcePositions;
import com.sun.source.util.TreeScanner;
import com.sun.source.util.Trees;
import java.util.List;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

/**
 * Every method with a body written in the sources, as "name first-line last-line" of its body, one a
 * line: what tells the methods a class file declares because the source does from the ones javac adds
 * (a record's accessors, toString, equals and hashCode, an enum's values and valueOf), whose lines lie
 * outside any body of their name. Constructors are left out.
 *
 *   java DeclaredMethods.java RELEASE SOURCE...
 */
public class DeclaredMethods {
    public static void main(String[] args) throws Exception {
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        StandardJavaFileManager files = compiler.getStandardFileManager(null, null, null);
        List<String> sources = List.of(args).subList(1, args.length);
        Iterable<? extends JavaFileObject> units = files.getJavaFileObjectsFromStrings(sources);
        JavacTask task = (JavacTask) compiler.getTask(null, files, null, List.of("--release", args[0]), null, units);
        SourcePositions positions = Trees.instance(task).getSourcePositions();
        for (CompilationUnitTree unit : task.parse())
            list(unit, positions);
    }

    static void list(CompilationUnitTree unit, SourcePositions positions) {
        LineMap lines = unit.getLineMap();
        new TreeScanner<Void, Void>() {
            @Override
            public Void visitMethod(MethodTree method, Void unused) {
                String name = method.getName().toString();
                if (method.getBody() != null && !name.equals("<init>")) {
                    long start = positions.getStartPosition(unit, method.getBody());
                    long end = positions.getEndPosition(unit, method.getBody());
                    System.out.println(name + " " + lines.getLineNumber(start) + " " + lines.getLineNumber(end));
                }
                return super.visitMethod(method, unused);
            }
        }.scan(unit, null);
    }
}
