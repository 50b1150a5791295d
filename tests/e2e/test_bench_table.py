"""The benchmark table: RESULT lines read from the benchmarks' outputs, ratios, targets met."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "bench", "bench_table.py")
sys.path.insert(0, os.path.dirname(SCRIPT))
import bench_table  # noqa: E402


def figure(value, reference, target):
    return bench_table.parse_line(f"RESULT k {value} ms {reference} {target} a figure")


class TargetTest(unittest.TestCase):
    def test_each_kind_of_target_on_both_sides_of_its_bound(self):
        cases = [
            # value, reference, target, met
            ("49.9", "-", "<50", "yes"),
            ("50", "-", "<50", "no"),
            ("50", "-", "<=50", "yes"),
            ("0.8", "1", "ratio>=0.8", "yes"),  # the bound itself meets >=
            ("0.79", "1", "ratio>=0.8", "no"),
            ("150", "75", "ratio>=2", "yes"),
            ("149", "75", "ratio>=2", "no"),
            ("244.9", "205", "diff<40", "yes"),
            ("245", "205", "diff<40", "no"),
            ("3", "-", ">2", "yes"),
            ("192", "185", "-", "-"),
        ]
        for value, reference, target, expected in cases:
            with self.subTest(value=value, reference=reference, target=target):
                self.assertEqual(bench_table.met(figure(value, reference, target)), expected)

    def test_a_figure_that_was_not_measured_misses_its_target(self):
        self.assertEqual(bench_table.met(figure("-", "-", "<50")), "no")
        self.assertEqual(bench_table.met(figure("nan", "1", "<50")), "no")
        # a ratio or a difference needs the reference too
        self.assertEqual(bench_table.met(figure("100", "-", "ratio>=0.8")), "no")
        self.assertEqual(bench_table.met(figure("100", "-", "diff<40")), "no")
        self.assertEqual(bench_table.met(figure("100", "0", "ratio>=0.8")), "no")

    def test_ratio_is_value_over_reference_and_absent_without_one(self):
        self.assertAlmostEqual(bench_table.ratio(figure("30", "20", "-")), 1.5)
        self.assertIsNone(bench_table.ratio(figure("30", "-", "-")))
        self.assertIsNone(bench_table.ratio(figure("-", "20", "-")))


class ReadTest(unittest.TestCase):
    def test_only_result_lines_count_and_the_figure_keeps_its_spaces(self):
        lines = [
            "tree: 100200 files in 5010 folders",
            "RESULT",
            "RESULT too few fields",
            "  RESULT-like text RESULT x 1 ms - - no",
            "RESULT frame.main 0.384 CPU_ms/frame 0.0017 <1 main frame (220 particles) vs empty frame",
        ]
        figures = [f for f in map(bench_table.parse_line, lines) if f]
        self.assertEqual(len(figures), 1)
        f = figures[0]
        self.assertEqual(f.key, "frame.main")
        self.assertEqual(f.unit, "CPU ms/frame")
        self.assertEqual(f.label, "main frame (220 particles) vs empty frame")
        self.assertAlmostEqual(f.value, 0.384)
        self.assertAlmostEqual(f.reference, 0.0017)

    def test_numbers_have_no_exponent_and_large_ones_are_grouped(self):
        for x, text in [(0.000123, "0.000123"), (0.0571, "0.0571"), (0.41, "0.410"), (12.31, "12.3"),
                        (225.14, "225.1"), (101770.4, "101,770"), (0, "0"), (None, "-")]:
            with self.subTest(x=x):
                self.assertEqual(bench_table.number(x), text)


class CommandTest(unittest.TestCase):
    def test_table_from_several_outputs_in_the_given_order_with_notes(self):
        with tempfile.TemporaryDirectory() as tmp:
            first = os.path.join(tmp, "scan.txt")
            second = os.path.join(tmp, "startup.txt")
            with open(first, "w") as f:
                f.write("noise\nRESULT scan.cleaner 75000 files/s 80000 ratio>=0.8 cleaner scan vs walker\n")
            with open(second, "w") as f:
                f.write("RESULT startup.first_frame 528 ms 428 - first frame vs bare window\n"
                        "RESULT memory.working_set 255 MB 205 diff<40 working set vs bare window\n")
            md = os.path.join(tmp, "table.md")
            out = subprocess.run(
                [sys.executable, SCRIPT, "--markdown", md, "--about", "a machine", "--order", "startup,scan",
                 "--failed", "disk_bench ended with status 1", first, second, os.path.join(tmp, "absent.txt")],
                check=True, capture_output=True, text=True).stdout
            with open(md) as f:
                written = f.read()
        rows = [line for line in written.splitlines() if line.startswith("| ") and "figure" not in line]
        self.assertEqual([r.split("|")[1].strip() for r in rows],
                         ["first frame vs bare window", "cleaner scan vs walker", "working set vs bare window"])
        cells = [c.strip() for c in rows[1].split("|")[1:-1]]
        self.assertEqual(cells, ["cleaner scan vs walker", "75,000", "files/s", "80,000", "0.938", "ratio >= 0.8",
                                 "yes"])
        self.assertEqual(rows[2].split("|")[-2].strip(), "no")
        self.assertRegex(written.splitlines()[0],
                         r"^Benchmarks, measured \d{4}-\d\d-\d\d \d\d:\d\d UTC \(a machine\)$")
        self.assertIn("targets met: 1 of 2", written)
        self.assertIn("- disk_bench ended with status 1", written)
        self.assertIn(rows[1], out)


if __name__ == "__main__":
    unittest.main()
