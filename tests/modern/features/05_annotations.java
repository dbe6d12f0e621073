// release: 5
// main: modern.Annotations
// Annotation types with elements and defaults (no bodies to trace), nested annotations, arrays of values,
// annotations on every kind of declaration (between modifiers, qualified, on enum constants and local
// variables), and reading them back by reflection.
package modern;

import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;

@Retention(RetentionPolicy.RUNTIME)
@Target({ ElementType.TYPE, ElementType.METHOD, ElementType.FIELD, ElementType.PARAMETER })
@interface Note {
    String value() default "";
    int priority() default 1;
    String[] tags() default {};
    Level level() default @Level(2);

    int LIMIT = 10;

    enum Kind { PLAIN, LOUD }

    Kind kind() default Kind.PLAIN;
}

@Retention(RetentionPolicy.RUNTIME)
@interface Level {
    int value();
}

@Note(value = "class", tags = { "a", "b" })
class Annotations {
    @Note("field")
    static int count;

    enum Mode { @Deprecated OLD, @java.lang.Deprecated OLDER, NEW }

    public @java.lang.SuppressWarnings("unused") static int modes(@Note final Mode wanted) {
        @SuppressWarnings("unused") final int unused = 0;
        int n = 0;
        for (@SuppressWarnings("all") Mode m : Mode.values()) {
            if (m == wanted)
                return n;
            n++;
        }
        return -1;
    }

    @Note(priority = 3, level = @Level(5), kind = Note.Kind.LOUD)
    static int priorityOf(String name) throws NoSuchMethodException {
        Note note = Annotations.class.getDeclaredMethod(name, String.class).getAnnotation(Note.class);
        if (note == null)
            return -1;
        return note.priority() * note.level().value();
    }

    @Deprecated
    @SuppressWarnings({ "unused", "deprecation" })
    int tagCount(@Note final int extra) {
        Note note = Annotations.class.getAnnotation(Note.class);
        for (String tag : note.tags()) {
            if (tag.equals("b"))
                return note.tags().length + extra;
        }
        return extra;
    }

    @Override
    public int hashCode() {
        return Note.LIMIT;
    }

    public static void main(String[] args) throws Exception {
        System.out.print(modes(Mode.NEW) + " ");
        System.out.println(priorityOf("priorityOf") + " " + new Annotations().tagCount(1) + " "
                           + new Annotations().hashCode());
    }
}
