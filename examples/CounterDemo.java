// Drives the Counter class: instance calls, a static call, an early return
// once the count passes ten, and a toString that stays untraced.
public class CounterDemo {
    public static void main(String args[]) {
        Counter c = new Counter();
        for (int i = 0; i < 12; i++)
            c.bump();
        System.out.println(c);
        System.out.println("total " + Counter.add(5));
    }
}
