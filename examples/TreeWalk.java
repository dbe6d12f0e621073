// A binary search tree walked recursively: the trace nests one level per
// node visited. Two classes share the file; neither is nested in the other.
class Node {
    int value;
    Node left, right;

    Node(int v) {
        value = v;
    }

    void insert(int v) {
        if (v < value) {
            if (left == null) left = new Node(v); else left.insert(v);
        } else {
            if (right == null) right = new Node(v); else right.insert(v);
        }
    }

    int sum() {
        int total = value;
        if (left != null)
            total += left.sum();
        if (right != null)
            total += right.sum();
        return total;
    }

    int height() {
        int l = left == null ? 0 : left.height();
        int r = right == null ? 0 : right.height();
        return 1 + (l > r ? l : r);
    }
}

public class TreeWalk {
    // The leave call of a return runs before the return's expression, so
    // the recursive calls are made first and their result returned after.
    static int fibonacci(int n) {
        if (n < 2)
            return n;
        int sum = fibonacci(n - 1) + fibonacci(n - 2);
        return sum;
    }

    public static void main(String args[]) {
        int keys[] = {5, 3, 8, 1, 4};
        Node root = new Node(keys[0]);
        for (int i = 1; i < keys.length; i++)
            root.insert(keys[i]);
        System.out.println("sum " + root.sum() + ", height " + root.height());
        System.out.println("fibonacci(4) = " + fibonacci(4));
    }
}
