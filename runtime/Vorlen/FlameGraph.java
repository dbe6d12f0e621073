/*
 * A flame graph of the profile as one self-contained SVG file (no external file), drawn as the usual
 * flame-graph SVGs draw it, so that any browser opens it and a README can show it as an image: one
 * rectangle per frame, the outermost at the bottom on a frame "all", each frame above the one that
 * called it; a frame's width is its share of the total (Profile's width), its own time on the left
 * and then its children side by side in the order of their names. A frame shows its name where it
 * fits, clipped with ".." where it does not, and a <title> tooltip with name, time and share. Colours
 * are warm and follow from the name, so a frame has the same colour wherever and whenever it is drawn;
 * the marker of a cut stack is grey. Frames narrower than a tenth of a pixel are left out, with
 * everything above them.
 *
 * The picture is complete without its script, which a browser runs only when the file is opened
 * itself: a click on a frame zooms to it (its callers greyed below it), "Reset zoom" undoes that,
 * "Search" marks the frames whose names match a regular expression and shows the share of the time
 * they cover, and the line at the bottom names the frame under the pointer.
 *
 * A stack deeper than PICTURE_DEPTH frames is drawn cut, as the stacks themselves are cut (StackTable):
 * its outermost frames, the marker, its innermost ones, so a very deep recursion stays a picture of a
 * screen or two. With vorlen.flamegraph.threads=separate each thread has a graph of its own, below
 * the one before, on a root named by the thread.
 */
package Vorlen;

import java.io.IOException;
import java.io.OutputStream;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Locale;

final class FlameGraph {
    static final int IMAGE_WIDTH = 1200;
    static final int SIDE_PAD = 10;
    static final int FRAME_HEIGHT = 16;
    static final int TOP_PAD = 60;
    /** Room below the frames for the detail line and the search's share. */
    static final int BOTTOM_PAD = 30;
    /** Room above each thread's graph but the first, with separate threads. */
    static final int GRAPH_GAP = 20;
    static final double MIN_FRAME_WIDTH = 0.1;
    /** The most frames drawn above the root in one stack, and those kept on either side of the marker. */
    static final int PICTURE_DEPTH = 64;
    static final int PICTURE_OUTER = 32;
    static final int PICTURE_INNER = PICTURE_DEPTH - PICTURE_OUTER - 1;
    private static final int FONT_SIZE = 12;
    /** The width of an average character of the font, as a share of its size (Verdana). */
    private static final double CHAR_WIDTH = 0.59 * FONT_SIZE;
    private static final int TEXT_PAD = 3;
    private static final int MIN_SHOWN_CHARS = 3;
    private static final String MARKER_COLOUR = "rgb(160,160,160)";

    private FlameGraph() {
    }

    /** How one kind of flame graph tells of its frames: the tooltip's figures and the fill. */
    interface Style {
        /** What the tooltip shows in brackets after the frame's name: no " (" in it. */
        String figures(Profile.Node node, double share);

        String fill(Profile.Node node);
    }

    /** The runtime's own: the frame's width in the profile's unit, its share, a warm colour by its name. */
    private static final Style PROFILE_STYLE = new Style() {
        @Override
        public String figures(Profile.Node node, double share) {
            String unit = node.width == 1 && !Settings.TIMED ? "call" : Profile.UNIT;
            return node.width + " " + unit + ", " + fixed(share, 2) + "%";
        }

        @Override
        public String fill(Profile.Node node) {
            return node.name.equals(StackTable.MARKER.name()) ? MARKER_COLOUR : colour(node.name);
        }
    };

    static void write(OutputStream out) throws IOException {
        List<List<Profile.Node>> graphs = new ArrayList<>();
        for (List<Profile.Node> graph : Settings.THREADS_APART ? Profile.threads()
                                                               : Collections.singletonList(Profile.nodes())) {
            graphs.add(cut(graph));
        }
        String subtitle = Settings.TIMED ? "frame width: time in the call and in the calls it made, in microseconds"
                                         : "frame width: calls made in the frame, itself included";
        Bytes svg = draw(graphs, "Flame graph of " + Settings.programName(), subtitle, new Bytes(), 0, PROFILE_STYLE);
        out.write(svg.array(), 0, svg.length());
    }

    /**
     * The SVG file of the graphs, below each other, under the title and subtitle and then the drawing
     * above (of aboveHeight pixels, placed from y = TOP_PAD), each frame told of and filled by style.
     */
    static Bytes draw(List<List<Profile.Node>> graphs, String title, String subtitle, Bytes above, int aboveHeight,
                      Style style) {
        int height = TOP_PAD + aboveHeight + BOTTOM_PAD;
        for (int g = 0; g < graphs.size(); g++) {
            height += (g > 0 ? GRAPH_GAP : 0) + graphHeight(graphs.get(g));
        }
        Bytes svg = new Bytes();
        appendHeader(svg, height, title, subtitle);
        svg.appendBytes(above.array(), 0, above.length());
        int bottom = TOP_PAD + aboveHeight;
        for (int g = 0; g < graphs.size(); g++) {
            bottom += (g > 0 ? GRAPH_GAP : 0) + graphHeight(graphs.get(g));
            appendGraph(svg, graphs.get(g), bottom, style);
        }
        appendFooter(svg, height);
        return svg;
    }

    private static int graphHeight(List<Profile.Node> graph) {
        int deepest = 0;
        for (Profile.Node node : graph) {
            deepest = Math.max(deepest, node.depth);
        }
        return (deepest + 1) * FRAME_HEIGHT;
    }

    /** One graph, its root's bottom edge at y = bottom. */
    private static void appendGraph(Bytes svg, List<Profile.Node> graph, int bottom, Style style) {
        Profile.Node root = graph.get(0);
        svg.appendAscii("<g class=\"graph\">\n");
        if (root.width == 0) {
            svg.appendAscii("<text x=\"" + SIDE_PAD + "\" y=\"" + (bottom - 4) + "\">");
            svg.appendXml(root.name + ": no traced calls");
            svg.appendAscii("</text>\n");
        } else {
            double scale = (double) (IMAGE_WIDTH - 2 * SIDE_PAD) / root.width;
            for (Profile.Node node : graph) {
                double width = node.width * scale;
                if (width >= MIN_FRAME_WIDTH) {
                    appendFrame(svg, node, SIDE_PAD + node.left * scale, bottom - (node.depth + 1) * FRAME_HEIGHT,
                                width, style.figures(node, 100.0 * node.width / root.width), style.fill(node));
                }
            }
        }
        svg.appendAscii("</g>\n");
    }

    /**
     * The graph as drawn: the same nodes where no stack is deeper than PICTURE_DEPTH, else a new tree of
     * the weighted stacks, those deeper cut to their outer frames, the marker and their inner frames.
     */
    static List<Profile.Node> cut(List<Profile.Node> graph) {
        boolean deep = false;
        for (Profile.Node node : graph) {
            deep |= node.depth > PICTURE_DEPTH;
        }
        if (!deep) {
            return graph;
        }
        Profile.Node root = new Profile.Node(graph.get(0).name, null);
        List<String> path = new ArrayList<>();
        for (Profile.Node node : graph) {
            if (node.parent == null) {
                continue;
            }
            while (path.size() >= node.depth) {
                path.remove(path.size() - 1);
            }
            path.add(node.name);
            if (node.weight == 0) {
                continue;
            }
            Profile.Node into = root;
            for (int d = 0; d < path.size(); d++) {
                if (path.size() > PICTURE_DEPTH && d == PICTURE_OUTER) {
                    into = into.child(StackTable.MARKER.name());
                    d = path.size() - PICTURE_INNER - 1;
                    continue;
                }
                into = into.child(path.get(d));
            }
            into.weight += node.weight;
            into.calls += node.calls;
        }
        List<Profile.Node> order = Profile.Node.preorder(root);
        Profile.Node.layOut(order);
        return order;
    }

    private static void appendHeader(Bytes svg, int height, String title, String subtitle) {
        svg.appendAscii("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
        svg.appendAscii("<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + IMAGE_WIDTH + "\" height=\""
                        + height + "\" viewBox=\"0 0 " + IMAGE_WIDTH + " " + height + "\" onload=\"flameGraph.init()\">\n");
        svg.appendAscii("<defs><linearGradient id=\"background\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                        + "<stop offset=\"5%\" stop-color=\"#eeeeee\"/><stop offset=\"95%\" stop-color=\"#eeeeb0\"/>"
                        + "</linearGradient></defs>\n");
        svg.appendAscii("<style type=\"text/css\">text { font-family: Verdana, sans-serif; font-size: " + FONT_SIZE
                        + "px; fill: #000000; } text.title { font-size: 17px; text-anchor: middle; } "
                        + "text.subtitle { fill: #707070; text-anchor: middle; } text.end { text-anchor: end; } "
                        + "text.button { cursor: pointer; } g.frame { cursor: pointer; } "
                        + "g.frame:hover rect { stroke: #000000; stroke-width: 0.5; }</style>\n");
        svg.appendAscii("<rect x=\"0\" y=\"0\" width=\"" + IMAGE_WIDTH + "\" height=\"" + height
                        + "\" fill=\"url(#background)\"/>\n");
        svg.appendAscii("<text class=\"title\" x=\"" + IMAGE_WIDTH / 2 + "\" y=\"24\">");
        svg.appendXml(title);
        svg.appendAscii("</text>\n<text class=\"subtitle\" x=\"" + IMAGE_WIDTH / 2 + "\" y=\"44\">");
        svg.appendXml(subtitle);
        svg.appendAscii("</text>\n");
        svg.appendAscii("<text id=\"reset\" class=\"button\" x=\"" + SIDE_PAD + "\" y=\"24\" opacity=\"0\">Reset zoom</text>\n");
        svg.appendAscii("<text id=\"search\" class=\"button end\" x=\"" + (IMAGE_WIDTH - SIDE_PAD)
                        + "\" y=\"24\">Search</text>\n");
    }

    private static void appendFooter(Bytes svg, int height) {
        svg.appendAscii("<text id=\"details\" x=\"" + SIDE_PAD + "\" y=\"" + (height - 10) + "\"> </text>\n");
        svg.appendAscii("<text id=\"matched\" class=\"end\" x=\"" + (IMAGE_WIDTH - SIDE_PAD) + "\" y=\"" + (height - 10)
                        + "\"> </text>\n");
        svg.appendAscii("<script type=\"text/ecmascript\"><![CDATA[\n");
        svg.appendAscii(SCRIPT_START);
        svg.appendAscii("  var width = " + IMAGE_WIDTH + ", pad = " + SIDE_PAD + ", charWidth = " + fixed(CHAR_WIDTH, 2)
                        + ", textPad = " + TEXT_PAD + ", fewest = " + MIN_SHOWN_CHARS + ";\n");
        svg.appendAscii(SCRIPT);
        svg.appendAscii("]]></script>\n</svg>\n");
    }

    private static void appendFrame(Bytes svg, Profile.Node node, double x, int y, double width, String figures,
                                    String fill) {
        svg.appendAscii("<g class=\"frame\"><title>");
        svg.appendXml(node.name + " (" + figures + ")");
        svg.appendAscii("</title>");
        svg.appendAscii("<rect x=\"" + fixed(x, 2) + "\" y=\"" + y + "\" width=\"" + fixed(width, 2) + "\" height=\""
                        + (FRAME_HEIGHT - 1) + "\" rx=\"2\" ry=\"2\" fill=\"" + fill + "\"/>");
        String shown = clipped(node.name, width);
        svg.appendAscii("<text x=\"" + fixed(x + TEXT_PAD, 2) + "\" y=\"" + fixed(y + FRAME_HEIGHT * 0.72, 1) + "\">");
        if (shown != null) {
            svg.appendXml(shown);
        }
        svg.appendAscii("</text></g>\n");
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

    static String format(String pattern, Object... values) {
        return String.format(Locale.ROOT, pattern, values);
    }

    /**
     * The value to places decimals (at most 3), as format's %.Nf writes it: the shortest decimal digits
     * of the value (Double.toString's) rounded half up, checked against String.format on thirty million
     * values of the frames' ranges. Without the Formatter, whose regular expressions and lambdas are
     * some 280 classes that a short run with the flame graph loaded at exit.
     */
    static String fixed(double value, int places) {
        if (Double.isNaN(value) || Double.isInfinite(value) || Math.abs(value) >= 1e15) {
            return format("%." + places + "f", value);
        }
        String shortest = Double.toString(Math.abs(value));
        int exponentAt = shortest.indexOf('E');
        String mantissa = exponentAt < 0 ? shortest : shortest.substring(0, exponentAt);
        int point = mantissa.indexOf('.');
        String digits = mantissa.substring(0, point) + mantissa.substring(point + 1);
        int kept = point + places + (exponentAt < 0 ? 0 : Integer.parseInt(shortest.substring(exponentAt + 1)));
        long scaled = 0;
        for (int i = 0; i < kept; i++) {
            scaled = scaled * 10 + (i < digits.length() ? digits.charAt(i) - '0' : 0);
        }
        if (kept >= 0 && kept < digits.length() && digits.charAt(kept) >= '5') {
            scaled++;
        }
        long unit = places == 1 ? 10 : places == 2 ? 100 : 1000;
        String fraction = Long.toString(scaled % unit);
        StringBuilder text = new StringBuilder(Double.compare(value, 0.0) < 0 ? "-" : "");
        text.append(scaled / unit).append('.');
        for (int i = fraction.length(); i < places; i++) {
            text.append('0');
        }
        return text.append(fraction).toString();
    }

    /**
     * The browser's part. Each frame keeps its place as drawn (x0, w0); a zoom lays out the frames of the
     * clicked frame's graph again from those, and clips their names as clipped() does. Its figures
     * (image width, side pad, character width, text pad, fewest characters shown) are written between
     * SCRIPT_START and SCRIPT.
     */
    private static final String SCRIPT_START = "var flameGraph = (function () {\n";
    private static final String SCRIPT = String.join("\n",
        "  var frames = [], searched = null;",
        "  function byId(id) { return document.getElementById(id); }",
        "  function nameOf(frame) {",
        "    var title = frame.getElementsByTagName('title')[0].textContent;",
        "    return title.substring(0, title.lastIndexOf(' ('));",
        "  }",
        "  function clipped(name, w) {",
        "    var fits = Math.floor((w - 2 * textPad) / charWidth);",
        "    if (fits < fewest) return '';",
        "    return name.length <= fits ? name : name.substring(0, fits - 2) + '..';",
        "  }",
        "  function place(frame, x, w, shown, faded) {",
        "    frame.rect.setAttribute('x', x.toFixed(2));",
        "    frame.rect.setAttribute('width', w.toFixed(2));",
        "    frame.label.setAttribute('x', (x + textPad).toFixed(2));",
        "    frame.label.textContent = clipped(frame.name, w);",
        "    frame.style.display = shown ? '' : 'none';",
        "    frame.setAttribute('opacity', faded ? '0.5' : '1');",
        "  }",
        "  function zoom(target) {",
        "    var scale = (width - 2 * pad) / target.w0, edge = 0.01;",
        "    for (var i = 0; i < frames.length; i++) {",
        "      var f = frames[i];",
        "      if (f.graph !== target.graph) continue;",
        "      var inside = f.x0 >= target.x0 - edge && f.x0 + f.w0 <= target.x0 + target.w0 + edge;",
        "      var under = f.x0 <= target.x0 + edge && f.x0 + f.w0 >= target.x0 + target.w0 - edge;",
        "      if (f.y0 <= target.y0 && inside) place(f, pad + (f.x0 - target.x0) * scale, f.w0 * scale, true, false);",
        "      else if (f.y0 > target.y0 && under) place(f, pad, width - 2 * pad, true, true);",
        "      else place(f, f.x0, f.w0, false, false);",
        "    }",
        "    byId('reset').setAttribute('opacity', '1');",
        "  }",
        "  function reset() {",
        "    for (var i = 0; i < frames.length; i++) place(frames[i], frames[i].x0, frames[i].w0, true, false);",
        "    byId('reset').setAttribute('opacity', '0');",
        "  }",
        "  function search() {",
        "    var pattern = null;",
        "    if (searched === null) {",
        "      var term = window.prompt('Search for frames whose names match (a regular expression)', '');",
        "      if (!term) return;",
        "      try { pattern = new RegExp(term); } catch (e) { window.alert(e.message); return; }",
        "    }",
        "    searched = pattern;",
        "    var spans = [], total = 0;",
        "    for (var i = 0; i < frames.length; i++) {",
        "      var f = frames[i], hit = pattern !== null && pattern.test(f.name);",
        "      f.rect.setAttribute('fill', hit ? 'rgb(230,0,230)' : f.fill);",
        "      if (f.root) total += f.w0;",
        "      if (hit) spans.push([f.graph.index, f.x0, f.x0 + f.w0]);",
        "    }",
        "    byId('search').textContent = pattern === null ? 'Search' : 'Clear search';",
        "    byId('matched').textContent = pattern === null ? ' ' : 'Matched: ' + (100 * covered(spans) / total).toFixed(2) + '%';",
        "  }",
        "  function covered(spans) {",
        "    spans.sort(function (a, b) { return a[0] - b[0] || a[1] - b[1]; });",
        "    var sum = 0, graph = -1, end = 0;",
        "    for (var i = 0; i < spans.length; i++) {",
        "      var s = spans[i];",
        "      if (s[0] !== graph) { graph = s[0]; end = s[1]; }",
        "      if (s[2] > end) { sum += s[2] - Math.max(s[1], end); end = s[2]; }",
        "    }",
        "    return sum;",
        "  }",
        "  function init() {",
        "    var groups = document.getElementsByTagName('g');",
        "    var graphs = 0;",
        "    for (var i = 0; i < groups.length; i++) {",
        "      var g = groups[i];",
        "      if (g.getAttribute('class') === 'graph') { g.index = graphs++; continue; }",
        "      if (g.getAttribute('class') !== 'frame') continue;",
        "      g.rect = g.getElementsByTagName('rect')[0];",
        "      g.label = g.getElementsByTagName('text')[0];",
        "      g.name = nameOf(g);",
        "      g.graph = g.parentNode;",
        "      g.x0 = parseFloat(g.rect.getAttribute('x'));",
        "      g.w0 = parseFloat(g.rect.getAttribute('width'));",
        "      g.y0 = parseFloat(g.rect.getAttribute('y'));",
        "      g.fill = g.rect.getAttribute('fill');",
        "      g.root = frames.length === 0 || frames[frames.length - 1].graph !== g.graph;",
        "      g.onclick = function () { zoom(this); };",
        "      g.onmouseover = function () { byId('details').textContent = this.getElementsByTagName('title')[0].textContent; };",
        "      g.onmouseout = function () { byId('details').textContent = ' '; };",
        "      frames.push(g);",
        "    }",
        "    byId('reset').onclick = reset;",
        "    byId('search').onclick = search;",
        "  }",
        "  return { init: init };",
        "})();",
        "");
}
