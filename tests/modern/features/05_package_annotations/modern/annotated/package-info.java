// release: 5
// A package declaration with annotations and a comment, and no type: nothing is traced here.
/** The package of the fixture. */
@Deprecated
@Marked(value = "fixture", level = 2)
package modern.annotated;
