// Compiled untraced: the first traced call is made by the program's own
// shutdown hook (Cleanup), when the runtime can no longer add its own.
public class HookFirst {
    public static void main(String args[]) {
        Runtime.getRuntime().addShutdownHook(new Cleanup());
        System.out.println("main done");
    }
}
