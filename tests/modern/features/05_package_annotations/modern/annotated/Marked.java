// release: 5
// An annotation type for packages, read back at run time.
package modern.annotated;

import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;

@Retention(RetentionPolicy.RUNTIME)
@Target(ElementType.PACKAGE)
@interface Marked {
    String value();

    int level() default 1;
}
