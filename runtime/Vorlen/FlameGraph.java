/*
 * A flame graph of the profile as one self-contained SVG file (no script, no external file), drawn as
 * flamegraph.pl draws it, so that any browser opens it and a README can show it: one rectangle per
 * frame, the outermost at the bottom on a frame "all", each frame above the one that called it; a
 * frame's width is its share of the total (Profile's width), children side by side in the order of
 * their names. A frame shows its name where it fits, clipped with ".." where it does not, and a
 * <title> tooltip with name, time and share. Colours are warm and follow from the name, so a frame
 * has the same colour wherever and whenever it is drawn. Frames narrower than a tenth of a pixel are
 * left out, with everything above them.
 */
package Vorlen;

import java.io.IOException;
import java.io.OutputStream;
import java.util.List;
import java.util.Locale;

final class FlameGraph {
    static final int IMAGE_WIDTH = 1200;
    static final int SIDE_PAD = 10;
    static final int FRAME_HEIGHT = 16;
    static final int TOP_PAD = 60;
    static final int BOTTOM_PAD = 10;
    static final double MIN_FRAME_WIDTH = 0.1;
    private static final int FONT_SIZE = 12;
    /** The width of an average character of the font, as a share of its size (Verdana). */
    private static final double CHAR_WIDTH = 0.59 * FONT_SIZE;
    private static final int TEXT_PAD = 3;
    private static final int MIN_SHOWN_CHARS = 3;

    private FlameGraph() {
    }

    static void write(OutputStream out) throws IOException {
        List<Profile.Node> nodes = Profile.nodes();
        Profile.Node root = nodes.get(0);
        int height = TOP_PAD + (maxDepth(nodes) + 1) * FRAME_HEIGHT + BOTTOM_PAD;
        Bytes svg = new Bytes();
        appendHeader(svg, height);
        if (root.width == 0) {
            svg.appendAscii(format("<text x=\"%d\" y=\"%d\">no traced calls</text>\n", SIDE_PAD, TOP_PAD));
        } else {
            double scale = (double) (IMAGE_WIDTH - 2 * SIDE_PAD) / root.width;
            for (Profile.Node node : nodes) {
                double width = node.width * scale;
                if (width >= MIN_FRAME_WIDTH) {
                    appendFrame(svg, node, SIDE_PAD + node.left * scale, height - BOTTOM_PAD - (node.depth + 1) * FRAME_HEIGHT,
                                width, 100.0 * node.width / root.width);
                }
            }
        }
        svg.appendAscii("</svg>\n");
        out.write(svg.array(), 0, svg.length());
    }

    private static void appendHeader(Bytes svg, int height) {
        svg.appendAscii("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
        svg.appendAscii(format("<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                               + "viewBox=\"0 0 %d %d\">\n", IMAGE_WIDTH, height, IMAGE_WIDTH, height));
        svg.appendAscii("<defs><linearGradient id=\"background\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                        + "<stop offset=\"5%\" stop-color=\"#eeeeee\"/><stop offset=\"95%\" stop-color=\"#eeeeb0\"/>"
                        + "</linearGradient></defs>\n");
        svg.appendAscii("<style type=\"text/css\">text { font-family: Verdana, sans-serif; font-size: " + FONT_SIZE
                        + "px; fill: #000000; } text.title { font-size: 17px; text-anchor: middle; } "
                        + "text.subtitle { fill: #707070; text-anchor: middle; }</style>\n");
        svg.appendAscii(format("<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"url(#background)\"/>\n",
                               IMAGE_WIDTH, height));
        svg.appendAscii(format("<text class=\"title\" x=\"%d\" y=\"24\">", IMAGE_WIDTH / 2));
        svg.appendXml("Flame graph of " + Settings.programName());
        svg.appendAscii(format("</text>\n<text class=\"subtitle\" x=\"%d\" y=\"44\">", IMAGE_WIDTH / 2));
        svg.appendAscii(Settings.TIMED ? "frame width: time in the call and in the calls it made, in microseconds"
                                       : "frame width: calls made in the frame, itself included");
        svg.appendAscii("</text>\n");
    }

    private static void appendFrame(Bytes svg, Profile.Node node, double x, int y, double width, double share) {
        svg.appendAscii("<g><title>");
        svg.appendXml(node.name);
        String unit = node.width == 1 && !Settings.TIMED ? "call" : Profile.UNIT;
        svg.appendAscii(format(" (%d %s, %.2f%%)</title>", node.width, unit, share));
        svg.appendAscii(format("<rect x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\" rx=\"2\" ry=\"2\" fill=\"%s\"/>",
                               x, y, width, FRAME_HEIGHT - 1, colour(node.name)));
        String shown = clipped(node.name, width);
        if (shown != null) {
            svg.appendAscii(format("<text x=\"%.2f\" y=\"%.1f\">", x + TEXT_PAD, y + FRAME_HEIGHT * 0.72));
            svg.appendXml(shown);
            svg.appendAscii("</text>");
        }
        svg.appendAscii("</g>\n");
    }

    /** The name as far as it fits in width, ending in ".." when it is cut; null when too little fits. */
    static String clipped(String name, double width) {
        int fits = (int) ((width - 2 * TEXT_PAD) / CHAR_WIDTH);
        if (fits < MIN_SHOWN_CHARS) {
            return null;
        }
        int length = name.codePointCount(0, name.length());
        if (length <= fits) {
            return name;
        }
        return name.substring(0, name.offsetByCodePoints(0, fits - 2)) + "..";
    }

    /** A warm colour, red to yellow, fixed by the name (FNV-1a of its characters). */
    private static String colour(String name) {
        int hash = 0x811C9DC5;
        for (int i = 0; i < name.length(); i++) {
            hash = (hash ^ name.charAt(i)) * 0x01000193;
        }
        int red = 205 + (hash & 0xFF) * 50 / 255;
        int green = (hash >>> 8 & 0xFF) * 230 / 255;
        int blue = (hash >>> 16 & 0xFF) * 55 / 255;
        return "rgb(" + red + "," + green + "," + blue + ")";
    }

    private static int maxDepth(List<Profile.Node> nodes) {
        int deepest = 0;
        for (Profile.Node node : nodes) {
            deepest = Math.max(deepest, node.depth);
        }
        return deepest;
    }

    private static String format(String pattern, Object... values) {
        return String.format(Locale.ROOT, pattern, values);
    }
}
