// release: 9
// A module declaration with every kind of directive; it declares no method, so nothing is traced here.
@SuppressWarnings("module")
open module modern.modules {
    requires java.base;
    requires transitive java.logging;
    requires static java.compiler;
    exports modern.modules;
    uses java.util.function.Supplier;
    provides java.util.function.Supplier with modern.modules.PrivateInterfaceMethods.Maker;
}
