#!/usr/bin/env python3
"""Every Java file of a JDK's own sources is accepted with the dialect of its release, and every
output, in both forms, parses with that JDK's javac.

    jdk_corpus.py VORLEN JDK_HOME DIALECT [--sample N]

JDK_HOME/lib/src.zip holds the sources. With --sample, N files spread over the archive are taken
instead of all. A JDK that is not there is a skip with the reason printed (exit 77), never a pass.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import zipfile

SKIP = 77
JAVAC_BATCH = 400   # files per javac run
PARSE_ONLY = ["-XDshould-stop.ifError=PARSE", "-XDshould-stop.ifNoError=PARSE", "-proc:none", "-nowarn"]


def java_sources(archive, sample):
    names = sorted(n for n in archive.namelist() if n.endswith(".java"))
    if sample and sample < len(names):
        step = len(names) / sample
        names = [names[int(i * step)] for i in range(sample)]
    return names


def instrument(vorlen, dialect, source, form):
    options = ["--dialect=" + dialect, "--diagnostics=stderr", "--stdin-name=" + source[0]]
    if form == "exact":
        options.append("--exact")
    done = subprocess.run([vorlen] + options, input=source[1], capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def parse_with_javac(javac, paths, out_dir):
    """The javac messages for the files that do not parse, empty when all do."""
    failures = []
    for start in range(0, len(paths), JAVAC_BATCH):
        batch = paths[start:start + JAVAC_BATCH]
        done = subprocess.run([javac] + PARSE_ONLY + ["-d", out_dir] + batch, capture_output=True, timeout=600)
        if done.returncode != 0:
            failures.append(done.stderr.decode("utf-8", "replace")[:4000])
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vorlen")
    parser.add_argument("jdk_home")
    parser.add_argument("dialect")
    parser.add_argument("--sample", type=int, default=0)
    args = parser.parse_args()
    archive_path = os.path.join(args.jdk_home, "lib", "src.zip")
    javac = os.path.join(args.jdk_home, "bin", "javac")
    if not os.path.exists(archive_path) or not os.path.exists(javac):
        print("skipped: no %s or no %s" % (archive_path, javac))
        return SKIP
    with zipfile.ZipFile(archive_path) as archive:
        names = java_sources(archive, args.sample)
        sources = [(name, archive.read(name)) for name in names]
    rejected = 0
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for form in ("default", "exact"):
            written = []
            results = pool.map(lambda source: instrument(args.vorlen, args.dialect, source, form), sources)
            for index, ((name, _), (status, output, report)) in enumerate(zip(sources, results)):
                if status != 0:
                    rejected += 1
                    print("%s form: %s: status %d\n%s" % (form, name, status, report.strip()))
                    continue
                # Each output in a folder of its own, under its own file name (module-info.java, ...).
                folder = os.path.join(scratch, form, str(index))
                os.makedirs(folder)
                path = os.path.join(folder, os.path.basename(name))
                with open(path, "wb") as out:
                    out.write(output)
                written.append(path)
            # module-info.java files are parsed one by one: javac takes one per run.
            modules = [p for p in written if os.path.basename(p) == "module-info.java"]
            others = [p for p in written if os.path.basename(p) != "module-info.java"]
            failures = parse_with_javac(javac, others, os.path.join(scratch, "classes"))
            for module in modules:
                failures += parse_with_javac(javac, [module], os.path.join(scratch, "classes"))
            for failure in failures:
                print("%s form: javac does not parse an output:\n%s" % (form, failure))
            print("%s form: %d files, %d accepted, outputs parsed by javac: %s"
                  % (form, len(sources), len(written), "all" if not failures else "NOT all"))
            if failures:
                rejected += 1
    return 1 if rejected else 0


if __name__ == "__main__":
    sys.exit(main())
