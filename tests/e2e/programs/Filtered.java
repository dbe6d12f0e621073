// Frames of every kind of name, for vorlen.include and vorlen.exclude: a
// nested class's methods (shop.Cart$Line), getters, static methods (named
// without their class in the default form), and a method whose callees are
// traced while it is not.
package shop;

class Cart {
    Line[] lines = { new Line(3, 2), new Line(5, 1) };

    int total() {
        int sum = 0;
        for (int i = 0; i < lines.length; i++)
            sum += lines[i].total();
        return sum;
    }

    int getCount() { return lines.length; }

    static int times(int a, int b) { return a * b; }

    static class Line {
        int price;
        int count;

        Line(int price, int count) {
            this.price = price;
            this.count = count;
        }

        int getPrice() { return price; }

        int total() {
            int product = Cart.times(getPrice(), count);
            return product;
        }
    }
}

public class Filtered {
    static int report(Cart cart) {
        int figure = cart.total() * 10 + cart.getCount();
        return figure;
    }

    public static void main(String[] args) {
        System.out.println(report(new Cart()));
    }
}
