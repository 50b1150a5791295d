#!/usr/bin/env python3
"""One table of every benchmark figure, from the RESULT lines the benchmarks print.

    bench_table.py [--markdown OUT.md] [--about TEXT] [--order KEY,KEY...] [--failed TEXT]...
                   OUTPUT_FILE...

Reads the lines "RESULT <key> <value> <unit> <reference> <target> <figure>" (bench/bench_result.h
describes the fields) from the benchmarks' output files, in the order given, and prints one
markdown table: figure, value, unit, reference, ratio (value / reference), target and whether it
is met (yes, no, or - without a target). Other lines are ignored. --markdown writes the same text
to a file, headed by the date and time of the run and --about; each --failed adds a note below.
--order lists key prefixes (the part before the first dot): rows are grouped in that order, each
group in the order read, and keys of no listed prefix come last.
"""
import argparse
import datetime
import math
import re
import sys

_TARGET = re.compile(r"^(ratio|diff)?(<=|>=|<|>)(-?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)$")
_COMPARE = {
    "<": lambda a, b: a < b,
    "<=": lambda a, b: a <= b,
    ">": lambda a, b: a > b,
    ">=": lambda a, b: a >= b,
}


class Figure:
    def __init__(self, key, value, unit, reference, target, label):
        self.key = key
        self.value = value
        self.unit = unit
        self.reference = reference
        self.target = target
        self.label = label


def parse_number(text):
    """A finite number, or None for "-" and anything that is not one."""
    try:
        x = float(text)
    except ValueError:
        return None
    return x if math.isfinite(x) else None


def parse_line(line):
    """A Figure from one RESULT line, or None for any other line."""
    parts = line.split(None, 6)
    if len(parts) < 6 or parts[0] != "RESULT":
        return None
    key, value, unit, reference, target = parts[1:6]
    label = parts[6].strip() if len(parts) > 6 else key
    return Figure(key, parse_number(value), unit.replace("_", " "), parse_number(reference), target, label)


def read_figures(paths):
    figures = []
    for path in paths:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    figure = parse_line(line.strip())
                    if figure:
                        figures.append(figure)
        except OSError:
            pass  # a benchmark that did not run leaves no file; its rows are missing
    return figures


def ratio(figure):
    if figure.value is None or figure.reference in (None, 0.0):
        return None
    return figure.value / figure.reference


def met(figure):
    """'yes' or 'no' against the target, '-' without one. A figure not measured misses it."""
    if figure.target == "-":
        return "-"
    m = _TARGET.match(figure.target)
    if not m:
        return "?"
    kind, op, bound = m.group(1), m.group(2), float(m.group(3))
    if kind == "ratio":
        subject = ratio(figure)
    elif kind == "diff":
        subject = (figure.value - figure.reference
                   if figure.value is not None and figure.reference is not None else None)
    else:
        subject = figure.value
    if subject is None:
        return "no"
    return "yes" if _COMPARE[op](subject, bound) else "no"


def number(x):
    """Three significant digits below 100, one decimal below 1000, whole numbers grouped in
    thousands above; never an exponent."""
    if x is None:
        return "-"
    if x == 0:
        return "0"
    a = abs(x)
    if a >= 1000:
        return f"{x:,.0f}"
    decimals = max(1, min(6, 2 - math.floor(math.log10(a))))
    return f"{x:.{decimals}f}"


def target_text(figure):
    if figure.target == "-":
        return "-"
    m = _TARGET.match(figure.target)
    if not m:
        return figure.target
    kind, op, bound = m.group(1), m.group(2), m.group(3)
    if kind == "ratio":
        return f"ratio {op} {bound}"
    if kind == "diff":
        return f"{op} ref + {bound} {figure.unit}"
    return f"{op} {bound} {figure.unit}"


def table(figures):
    header = ["figure", "value", "unit", "reference", "ratio", "target", "met"]
    rows = [[f.label, number(f.value), f.unit, number(f.reference), number(ratio(f)), target_text(f), met(f)]
            for f in figures]
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    right = {1, 3, 4}  # numbers

    def line(cells):
        out = [c.rjust(w) if i in right else c.ljust(w) for i, (c, w) in enumerate(zip(cells, widths))]
        return "| " + " | ".join(out) + " |"

    rule = "|" + "|".join(("-" * (w + 1) + ":") if i in right else ("-" * (w + 2))
                          for i, w in enumerate(widths)) + "|"
    return "\n".join([line(header), rule] + [line(r) for r in rows])


def main(argv):
    parser = argparse.ArgumentParser(description="One table of the benchmarks' RESULT lines.")
    parser.add_argument("--markdown", help="also write the table, with its date, to this file")
    parser.add_argument("--about", default="", help="how and where it was measured, for the heading")
    parser.add_argument("--order", default="", help="key prefixes in the order of the table's rows")
    parser.add_argument("--failed", action="append", default=[], help="a note below the table")
    parser.add_argument("outputs", nargs="+", help="the benchmarks' output files")
    args = parser.parse_args(argv)

    figures = read_figures(args.outputs)
    order = [p for p in args.order.split(",") if p]
    place = {p: i for i, p in enumerate(order)}
    figures.sort(key=lambda f: place.get(f.key.split(".")[0], len(order)))  # stable
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    heading = f"Benchmarks, measured {when}" + (f" ({args.about})" if args.about else "")
    text = table(figures) if figures else "(no figures)"
    notes = "".join(f"\n- {note}" for note in args.failed)
    met_count = sum(met(f) == "yes" for f in figures)
    targets = sum(met(f) != "-" for f in figures)
    summary = f"{len(figures)} figures; targets met: {met_count} of {targets}"

    print(f"\n{heading}\n\n{text}\n\n{summary}{notes}")
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(f"{heading}\n\n{text}\n\n{summary}{notes}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
