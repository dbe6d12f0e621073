"""Readers and checks for the outputs the runtime writes besides the text trace: folded stacks, the SVG
flame graph, the per-method summary and the Chrome trace events. Each check raises Failure with what it
found wrong."""
import json
import re
import xml.etree.ElementTree as ElementTree


class Failure(Exception):
    pass


FOLDED_LINE = re.compile(r"^(?P<stack>[^ ;][^ ]*(?: [^ ]+)*?) (?P<weight>[1-9]\d*)$")
SVG = "{http://www.w3.org/2000/svg}"
# The drawing area of the flame graph: the image less a 10 pixel margin on either side.
FLAME_GRAPH_WIDTH = 1200 - 2 * 10
SUMMARY_HEADER = re.compile(r"^ *calls +unmatched +total (?P<unit>us|calls) +self (?P=unit) +mean (?P=unit) +"
                            r"max (?P=unit) +share  method$")
# A cell of the summary: its columns are at least two spaces apart, a header cell may hold one space.
SUMMARY_CELL = re.compile(r"\S+(?: \S+)*")


def read_folded(text):
    """{stack as a tuple of frame names: weight}; every line is 'frame;frame;... weight' with weight > 0."""
    stacks = {}
    for number, line in enumerate(text.decode().split("\n")[:-1], 1):
        match = FOLDED_LINE.match(line)
        if not match:
            raise Failure(f"folded line {number} has no known form: {line!r}")
        stack = tuple(match["stack"].split(";"))
        if stack in stacks:
            raise Failure(f"folded line {number} repeats a stack: {line!r}")
        stacks[stack] = int(match["weight"])
    return stacks


def frame_widths(stacks):
    """{frame path: its weight with that of every stack above it}, as the flame graph draws them."""
    widths = {}
    for stack, weight in stacks.items():
        for depth in range(1, len(stack) + 1):
            widths[stack[:depth]] = widths.get(stack[:depth], 0) + weight
    return widths


# A flame graph draws a stack deeper than this many frames cut: the outermost, the marker, the innermost.
PICTURE_DEPTH = 64
PICTURE_OUTER = 32
MARKER = "\u2026"


def read_flame_graphs(svg):
    """[{frame path: (x, width in pixels, weight)}], one per graph, of a self-contained SVG: frames, texts, a
    title and its script, nothing from outside. The picture is read from the drawing alone, as an image
    shows it where no script runs."""
    root = ElementTree.fromstring(svg)
    if root.tag != SVG + "svg" or b"href" in svg or b"url(" in svg.replace(b"url(#background)", b""):
        raise Failure("the flame graph is not a self-contained SVG")
    scripts = root.findall(SVG + "script")
    if len(scripts) != 1 or "function zoom" not in scripts[0].text or root.get("onload") != "flameGraph.init()":
        raise Failure("the flame graph has no script to zoom and search with")
    graphs = []
    for graph in root.iter(SVG + "g"):
        if graph.get("class") != "graph":
            continue
        frames = []
        for group in graph.findall(SVG + "g"):
            title = group.find(SVG + "title").text
            rect = group.find(SVG + "rect")
            name = re.match(r"^(.*) \((\d+) (?:us|calls|call), \d+\.\d\d%\)$", title)
            if group.get("class") != "frame" or not name:
                raise Failure(f"a frame's tooltip has no known form: {title!r}")
            frames.append((float(rect.get("y")), float(rect.get("x")), float(rect.get("width")), name[1], int(name[2])))
        graphs.append(frames_by_path(frames))
    return graphs


def flame_graph_weights(svg):
    """[{frame path: its weight as its tooltip gives it}], one per graph."""
    return [{path: shown[2] for path, shown in graph.items()} for graph in read_flame_graphs(svg)]


def read_flame_graph(svg):
    """{frame path: (x, width in pixels)} of a flame graph of all threads together."""
    graphs = read_flame_graphs(svg)
    if len(graphs) != 1:
        raise Failure(f"the flame graph has {len(graphs)} graphs instead of one")
    return graphs[0]


def cut_stacks(stacks):
    """The stacks as the flame graph draws them: those deeper than PICTURE_DEPTH cut around a marker."""
    drawn = {}
    for stack, weight in stacks.items():
        if len(stack) > PICTURE_DEPTH:
            stack = stack[:PICTURE_OUTER] + (MARKER,) + stack[len(stack) - (PICTURE_DEPTH - PICTURE_OUTER - 1):]
        drawn[stack] = drawn.get(stack, 0) + weight
    return drawn


# The rows of frames are this far apart; positions and widths are rounded to 0.01, twice in an edge.
FRAME_HEIGHT = 16
SLACK = 0.021


def frames_by_path(frames):
    """Each frame's path is that of the frame in the row right below it whose span holds it, and its own
    name; the bottom row is the root."""
    frames.sort(key=lambda frame: -frame[0])
    bottom = frames[0][0] if frames else 0
    placed = []
    paths = {}
    for y, x, width, name, weight in frames:
        below = [p for p in placed if p[0] == y + FRAME_HEIGHT and p[1] <= x + SLACK
                 and x + width <= p[1] + p[2] + SLACK]
        if len(below) != 1 and y != bottom:
            raise Failure(f"a frame of {name} lies on {len(below)} frames of the row below")
        parent = below[0][3] if below else ()
        path = parent + (name,)
        if path in paths:
            raise Failure(f"the flame graph draws {';'.join(path)} twice")
        paths[path] = (x, width, weight)
        placed.append((y, x, width, path))
    return paths


def check_flame_graph(svg, folded):
    """The flame graph draws the frames of the folded stacks of the same run, each as wide as its share,
    stacks deeper than it draws cut."""
    stacks = cut_stacks(read_folded(folded))
    drawn = read_flame_graph(svg)
    widths = frame_widths(stacks)
    total = sum(stacks.values())
    if not stacks:
        if len(drawn) != 0:
            raise Failure("the flame graph of no calls draws frames")
        return
    if drawn.pop(("all",), (0, 0))[1] != FLAME_GRAPH_WIDTH:
        raise Failure("the flame graph has no frame 'all' across the whole width")
    for path, width in widths.items():
        expected = width * FLAME_GRAPH_WIDTH / total
        shown = drawn.pop(("all",) + path, None)
        if shown is None and expected >= 0.1:
            raise Failure(f"the flame graph misses {';'.join(path)}")
        if shown is not None and abs(shown[1] - expected) > 0.006:
            raise Failure(f"{';'.join(path)} is {shown[1]} pixels wide instead of {expected:.2f}")
    if drawn:
        raise Failure(f"the flame graph draws frames that no folded stack has: {sorted(drawn)}")


def read_summary(text):
    """{method: (calls, unmatched)} of the summary table, after checking that its columns line up."""
    lines = text.decode().split("\n")[:-1]
    if not lines or not SUMMARY_HEADER.match(lines[0]):
        raise Failure(f"the summary has no known header: {lines[:1]!r}")
    ends = [m.end() for m in SUMMARY_CELL.finditer(lines[0])][:7]
    rows = {}
    for line in lines[1:]:
        cells = line.split(None, 7)
        if len(cells) != 8 or [m.end() for m in SUMMARY_CELL.finditer(line)][:7] != ends:
            raise Failure(f"a summary row is not aligned with the header: {line!r}")
        rows[cells[7]] = (int(cells[0]), int(cells[1]))
    if "all" not in rows or lines[-1].split()[-1] != "all":
        raise Failure("the summary does not end with the row 'all'")
    return rows


def check_chrome(text):
    """A Trace Event Format file with displayTimeUnit ns whose complete events nest on each thread, each
    thread named and given its place among the tracks. Returns {tid: [names]}."""
    try:
        trace = json.loads(text)
        events = trace["traceEvents"]
    except (ValueError, KeyError, TypeError) as error:
        raise Failure(f"the Chrome trace is not a JSON object with traceEvents: {error}")
    if trace.get("displayTimeUnit") != "ns":
        raise Failure("the Chrome trace does not say that its times are precise to the nanosecond")
    named = {event["tid"] for event in events if event.get("ph") == "M" and event["name"] == "thread_name"}
    sorted_tids = {event["tid"] for event in events if event.get("ph") == "M" and event["name"] == "thread_sort_index"}
    if named != sorted_tids:
        raise Failure(f"threads named {sorted(named)[:10]}... and sorted {sorted(sorted_tids)[:10]}... differ: "
                      "each thread's track needs both")
    calls = {}
    for event in events:
        if event["ph"] == "X":
            if not isinstance(event["ts"], (int, float)) or event["dur"] < 0 or event["tid"] not in named:
                raise Failure(f"a complete event without its times or thread: {event}")
            calls.setdefault(event["tid"], []).append(event)
        elif event["ph"] not in ("M", "i"):
            raise Failure(f"an event of an unknown phase: {event}")
    for tid, thread_events in calls.items():
        check_nested(thread_events)
    return {tid: [event["name"] for event in thread_events] for tid, thread_events in calls.items()}


def check_nested(events):
    """Complete events of one thread: each lies wholly inside any that it begins inside."""
    open_ends = []
    for event in sorted(events, key=lambda e: (e["ts"], -e["dur"])):
        while open_ends and open_ends[-1] <= event["ts"]:
            open_ends.pop()
        end = event["ts"] + event["dur"]
        if open_ends and end > open_ends[-1] + 1e-9:
            raise Failure(f"an event overlaps the one it begins in: {event}")
        open_ends.append(end)


def chrome_stacks(text, deepest=None):
    """{stack as a tuple of frame names: calls} of the complete events of a Chrome trace, each event's
    stack being the events it begins inside on its thread, then its own name: the calls the folded
    stacks of the compact format count, all threads together. With deepest, only the stacks of at most
    that many frames."""
    stacks = {}
    threads = {}
    for event in json.loads(text)["traceEvents"]:
        if event["ph"] == "X":
            threads.setdefault(event["tid"], []).append(event)
    for events in threads.values():
        open_events = []
        for event in sorted(events, key=lambda e: (e["ts"], -e["dur"])):
            while open_events and open_events[-1][0] <= event["ts"]:
                open_events.pop()
            open_events.append((event["ts"] + event["dur"], event["name"]))
            if deepest is None or len(open_events) <= deepest:
                stack = tuple(name for _, name in open_events)
                stacks[stack] = stacks.get(stack, 0) + 1
    return stacks
