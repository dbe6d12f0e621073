#!/usr/bin/env python3
"""Two runs compared by vorlen-diff: programs/Slower.java, instrumented with --exact, runs twice with
vorlen.folded, the second time with its method compute made slower by a sleep (--case):

  Table       vorlen-diff --table names Slower.compute first, with the largest change; the SVG file is
              the flame graph's, with its script, and its drawn table names Slower.compute first too;
              a stack 100 frames deep is drawn cut, 64 frames above the root with the marker among them;
              a folded file with a bad line is reported as PATH:LINE:1: error: ..., exit status 2.
  Screenshot  headless Chromium draws the SVG file: the pixels of compute's frame are red and nearly
              no other pixel is; with the runs swapped, its frame is blue; and with a click on parse's
              frame (a sliver of the graph) made by a script added to the file, the graph's own script
              zooms to it: its row is drawn from one side to the other, and compute's red frame is gone. Exit status 77 (skipped) where chromium is missing
              (scripts/install-deps installs it).
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zlib

import run_e2e
from views import Failure

SVG = "{http://www.w3.org/2000/svg}"
SLOWED = "Slower.compute"


def expect(what, found, wanted):
    if found != wanted:
        raise Failure(f"{what}: {found!r}, not {wanted!r}")


def two_runs(args, classpath):
    folded = []
    for name, pause in (("before", "0"), ("after", "60")):
        path = os.path.join(args.work, name + ".folded")
        result = subprocess.run([args.java, f"-Dvorlen.folded={path}", "-cp", classpath, "Slower", pause],
                                capture_output=True, check=False)
        if result.returncode != 0 or result.stderr:
            raise Failure(f"Slower {pause}: exit status {result.returncode}\n{result.stderr.decode(errors='replace')}")
        folded.append(path)
    return folded


def diff(args, *operands):
    result = subprocess.run([args.diff, *operands], capture_output=True, check=False, timeout=120)
    return result


def svg_of(args, before, after):
    result = diff(args, before, after)
    if result.returncode != 0 or result.stderr:
        raise Failure(f"vorlen-diff: exit status {result.returncode}\n{result.stderr.decode(errors='replace')}")
    return result.stdout


def frame_rect(svg, name):
    """(x, y, width, height, fill) of the frame named name."""
    root = ElementTree.fromstring(svg)
    for group in root.iter(SVG + "g"):
        title = group.find(SVG + "title")
        if group.get("class") == "frame" and title.text.startswith(name + " ("):
            rect = group.find(SVG + "rect")
            return tuple(float(rect.get(key)) for key in ("x", "y", "width", "height")) + (rect.get("fill"),)
    raise Failure(f"no frame of {name}")


def table(args, before, after):
    result = diff(args, "--table", before, after)
    expect("vorlen-diff --table's exit status", result.returncode, 0)
    rows = result.stdout.decode().split("\n")
    expect("the table's header", rows[0].split(), ["self", "before", "self", "after", "change", "change", "%", "total",
                                                  "before", "total", "after", "method"])
    expect("the table's first method", rows[1].split()[-1], SLOWED)
    svg = svg_of(args, before, after)
    root = ElementTree.fromstring(svg)
    scripts = root.findall(SVG + "script")
    if len(scripts) != 1 or "function zoom" not in scripts[0].text or root.get("onload") != "flameGraph.init()":
        raise Failure("the differential flame graph has no script to zoom and search with")
    drawn = [text.text for text in root.iter(SVG + "text") if text.get("class") == "cell"]
    expect("the drawn table's first method", drawn[1:2], [SLOWED])
    expect("the slowed frame's colour", frame_rect(svg, SLOWED)[4], "rgb(255,0,0)")
    deep = os.path.join(args.work, "deep.folded")
    with open(deep, "w", encoding="utf-8") as out:
        out.write(";".join(f"f{depth}" for depth in range(100)) + " 5\n")
    root = ElementTree.fromstring(svg_of(args, before, deep))
    rows = {float(group.find(SVG + "rect").get("y")) for group in root.iter(SVG + "g") if group.get("class") == "frame"}
    names = [group.find(SVG + "title").text.split(" (")[0] for group in root.iter(SVG + "g") if group.get("class") == "frame"]
    expect("the rows of a stack 100 frames deep", (len(rows), names.count("\u2026")), (64 + 1, 1))
    bad, missing = os.path.join(args.work, "bad.folded"), os.path.join(args.work, "missing.folded")
    with open(bad, "w", encoding="utf-8") as out:
        out.write("main 1\nmain;f x\n")
    usage = "usage: vorlen-diff [--table] BEFORE.folded AFTER.folded\n"
    for operands, message in (([before, bad], f"{bad}:2:1: error: not a folded stack (frame;frame;... WEIGHT)\n"),
                              ([before, missing], f"vorlen-diff: {missing}: No such file or directory\n"),
                              ([before], "vorlen-diff: needs BEFORE and AFTER\n" + usage),
                              (["--tables", before, after], "vorlen-diff: unknown option '--tables'\n" + usage)):
        result = diff(args, *operands)
        expect(f"vorlen-diff {' '.join(operands)}", (result.returncode, result.stdout, result.stderr.decode()),
               (2, b"", message))


def read_png(path):
    """(width, height, rows of (r, g, b) pixels) of an 8-bit RGB or RGBA PNG file, as Chromium writes them."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is not a PNG file")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6):
        raise Failure(f"{path}: bit depth {depth}, colour type {colour}")
    channels = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[i] = (line[i] + nearest[2]) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def strong(pixel, colour):
    r, g, b = pixel
    return r >= 200 and g <= 80 and b <= 80 if colour == "red" else b >= 200 and r <= 80 and g <= 80


def screenshot(args, svg, name):
    path = os.path.join(args.work, name + ".svg")
    with open(path, "wb") as out:
        out.write(svg)
    height = int(ElementTree.fromstring(svg).get("height"))
    shot = os.path.join(args.work, name + ".png")
    result = subprocess.run([args.chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                             f"--user-data-dir={os.path.join(args.work, 'chromium-' + name)}",
                             f"--window-size=1200,{height}", f"--screenshot={shot}", "file://" + path],
                            capture_output=True, check=False, timeout=120)
    if result.returncode != 0 or not os.path.exists(shot):
        raise Failure(f"chromium: exit status {result.returncode}\n{result.stderr.decode(errors='replace')[-2000:]}")
    return read_png(shot)


def check_coloured(args, svg, name, colour):
    """compute's frame is mostly of the colour (its name is written on it), and nearly nothing else in the
    picture is, outside the pixel of its edge that antialiasing may tint."""
    _, _, rows = screenshot(args, svg, name)
    x, y, width, height, _ = frame_rect(svg, SLOWED)
    inside = outside = coloured = 0
    for row_y, row in enumerate(rows):
        for column, pixel in enumerate(row):
            within = x + 2 <= column < x + width - 2 and y + 2 <= row_y < y + height - 2
            edge = x - 1 <= column < x + width + 1 and y - 1 <= row_y < y + height + 1
            inside += within
            if strong(pixel, colour):
                coloured += within
                outside += not edge
    if inside == 0 or coloured < 0.6 * inside or outside > 0.02 * inside:
        raise Failure(f"{name}: {coloured} of {inside} pixels of {SLOWED}'s frame are {colour}, and {outside} "
                      f"outside it")


# Added to the file for the zoom: once the graph's script has set up its frames, a click on parse's.
CLICKED = "Slower.parse"
CLICK = """<script type="text/ecmascript"><![CDATA[
document.documentElement.setAttribute('onload', 'flameGraph.init(); clickSlowed()');
function clickSlowed() {
  var groups = document.getElementsByTagName('g');
  for (var i = 0; i < groups.length; i++) {
    var title = groups[i].getElementsByTagName('title')[0];
    if (groups[i].getAttribute('class') === 'frame' && title.textContent.indexOf('%s (') === 0) groups[i].onclick();
  }
}
]]></script>
""" % CLICKED


def check_zoomed(args, svg):
    """After the click, parse's frame spans the drawing, 10 pixels in from either side (a frame has a
    channel at 255, which the background never has), and no pixel is red: compute is not drawn."""
    clicked = svg.replace(b"</svg>\n", CLICK.encode() + b"</svg>\n")
    _, _, rows = screenshot(args, clicked, "zoomed")
    x, y, width, height, _ = frame_rect(svg, CLICKED)
    row = rows[int(y + height / 2)]
    drawn = sum(max(pixel) >= 250 and not strong(pixel, "red") for pixel in row[12:1188])
    red = sum(strong(pixel, "red") for line in rows for pixel in line)
    if drawn < 0.8 * (1188 - 12) or red > 0:
        raise Failure(f"zoomed: {drawn} of {1188 - 12} pixels across {CLICKED}'s row are its frame's (it spans "
                      f"{width:.0f} of them unzoomed), and {red} are red")


def screenshots(args, before, after):
    if not shutil.which(args.chromium):
        print(f"{args.chromium} is missing: no browser to draw the graph (scripts/install-deps installs chromium)")
        return 77
    check_coloured(args, svg_of(args, before, after), "slower", "red")
    check_coloured(args, svg_of(args, after, before), "faster", "blue")
    check_zoomed(args, svg_of(args, before, after))
    return 0


def main():
    parser = argparse.ArgumentParser()
    for option in ("vorlen", "javac", "java", "runtime", "work", "diff", "chromium", "source"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--case", required=True, choices=("Table", "Screenshot"))
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    try:
        if args.case == "Screenshot" and not shutil.which(args.chromium):
            return screenshots(args, None, None)
        traced = run_e2e.instrument(args.vorlen, [args.source], os.path.join(args.work, "traced"), ["--exact"])
        run_e2e.compile_java(args.javac, traced, os.path.join(args.work, "classes"), args.runtime)
        before, after = two_runs(args, os.pathsep.join([args.runtime, os.path.join(args.work, "classes")]))
        if args.case == "Table":
            table(args, before, after)
            return 0
        return screenshots(args, before, after)
    except Failure as failure:
        print(failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
