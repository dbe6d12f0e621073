// The runtime called directly, with names the instrumenter never passes:
// method names are written as UTF-8, a lone surrogate as '?', and the
// receiver's class name is the one getClass().getName() gives. A name with a
// '.' is the frame's full name, shown as given: the receiver's class is not
// added to it.
public class Names {
    public static void main(String args[]) {
        Vorlen.Vorlen.enter("gr\u00fc\u00dfe", null);
        Vorlen.Vorlen.enter("\u4e2d\ud83d\ude00", args);
        Vorlen.Vorlen.leave("\u4e2d\ud83d\ude00", args);
        Vorlen.Vorlen.enter("shop.Cart$Line.total", args);
        Vorlen.Vorlen.enter("shop.Cart.count", null);
        Vorlen.Vorlen.leave("shop.Cart.count", null);
        Vorlen.Vorlen.leave("shop.Cart$Line.total", args);
        Vorlen.Vorlen.leave("gr\u00fc\u00dfe", null);
        Vorlen.Vorlen.leave("lone\ud800", null);
        System.out.println("done");
    }
}
