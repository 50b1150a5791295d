#!/usr/bin/env python3
"""scripts/check_includes over scratch copies of the tree with one planted include each."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# The checkout: the first argument when it is not an option of unittest, else this file's own.
TREE = os.path.abspath(
    sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(TREE, "scripts", "check_includes")
FOLDERS = ["app", "ui", "monitor", "updater", "cleaner", "tools", "tweaks", "network", "storage", "registry", "support"]


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="check_includes_")
        shutil.copy(os.path.join(TREE, "ARCHITECTURE.md"), self.scratch)
        for folder in FOLDERS:
            shutil.copytree(os.path.join(TREE, folder), os.path.join(self.scratch, folder))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def run_check(self):
        return subprocess.run([sys.executable, SCRIPT, self.scratch], capture_output=True, text=True)

    def plant(self, path, line, at=3):
        full = os.path.join(self.scratch, path)
        with open(full, encoding="utf-8") as f:
            lines = f.read().split("\n")
        lines.insert(at - 1, line)
        with open(full, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))

    def test_the_tree_as_it_is_passes(self):
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("files follow the order", result.stdout)

    def test_a_planted_bad_include_fails_with_its_file_and_line(self):
        cases = [
            # (file, planted line, what the message says)
            ("support/text.h", '#include "registry/registry.h"', "above it in the include order"),
            ("registry/reg_text.cpp", '#include "tweaks/tweak_rows.h"', "above it in the include order"),
            ("storage/settings.cpp", '#include "network/latency.h"', "above it in the include order"),
            ("network/latency.cpp", '#include "tweaks/catalogue.h"', "above it in the include order"),
            ("tweaks/profile.cpp", '#include "tools/services.h"', "above it in the include order"),
            ("tools/services.cpp", '#include "cleaner/cleaner.h"', "of its sibling cleaner/"),
            ("monitor/health.cpp", '#include "updater/update_check.h"', "of its sibling updater/"),
            ("network/latency.cpp", '#include "ui/widgets.h"', "above it in the include order"),
            ("tools/debloat.cpp", '#include "app/startup.h"', "above it in the include order"),
            ("ui/theme.cpp", '#include "app/startup.h"', "above it in the include order"),
            ("storage/settings.cpp", "#include <imgui.h>", "includes Dear ImGui"),
            ("cleaner/cleaner_model.cpp", '#include "imgui_internal.h"', "includes Dear ImGui"),
            ("tweaks/catalogue.h", "  #  include <backends/imgui_impl_win32.h>", "includes Dear ImGui"),
        ]
        for path, line, message in cases:
            with self.subTest(path=path, line=line):
                self.tearDown()
                self.setUp()
                self.plant(path, line)
                result = self.run_check()
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"{path}:3: ", result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 2, result.stderr)  # the include and the total

    def test_a_program_start_outside_the_runner_fails(self):
        cases = [
            ("updater/updater_win32.cpp", "    CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);"),
            ("tools/hosts_block_win32.cpp", '    ShellExecuteW(nullptr, L"open", notepad, file, nullptr, SW_SHOWNORMAL);'),
            ("tweaks/tweaks_system_win32.cpp", "    ShellExecuteExW(&info);"),
            ("ui/settings_system_win32.cpp", '    CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);'),
            ("monitor/metrics_win32.cpp", '    _wsystem(L"cmd /c dir");'),
            ("app/startup_win32.cpp", '    WinExec("notepad", SW_SHOW);'),
        ]
        for path, line in cases:
            with self.subTest(path=path, line=line):
                self.tearDown()
                self.setUp()
                self.plant(path, line)
                result = self.run_check()
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"{path}:3: starts a program with", result.stderr)

    def test_the_runner_and_the_shell_opens_of_documents_pass(self):
        for path, line in [
            ("support/command_runner_win32.cpp", "    CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);"),
            ("ui/settings_system_win32.cpp", '    ShellExecuteW(nullptr, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);'),
            ("tools/disk_analyzer_win32.cpp", "    ShellExecuteExW(&info);"),
            ("tweaks/tweaks_system_win32.cpp", "    // ShellExecuteW would look for a bare name in our own folder first."),
        ]:
            self.plant(path, line)
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_includes_down_the_order_pass(self):
        for path, line in [
            ("tweaks/profile.cpp", '#include "storage/settings.h"'),
            ("monitor/health.cpp", '#include "tweaks/catalogue.h"'),
            ("ui/theme.cpp", "#include <imgui_internal.h>"),
            ("app/startup.h", '#include "ui/frame.h"'),
            ("registry/reg_text.cpp", "#include <string>"),
        ]:
            self.plant(path, line)
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_order_is_read_from_the_architecture_document(self):
        # Swap the lines of network/ and tweaks/: the tweak rows' include of network/ now goes up.
        doc = os.path.join(self.scratch, "ARCHITECTURE.md")
        with open(doc, encoding="utf-8") as f:
            lines = f.read().split("\n")
        tweaks = next(i for i, l in enumerate(lines) if l.startswith("tweaks/ "))
        network = next(i for i, l in enumerate(lines) if l.startswith("network/ "))
        lines[tweaks], lines[network] = lines[network], lines[tweaks]
        with open(doc, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"tweaks/[a-z_]+\.(cpp|h):\d+: tweaks/ includes network/")

    def test_folders_named_on_one_line_are_siblings(self):
        doc = os.path.join(self.scratch, "ARCHITECTURE.md")
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        network_line = next(l for l in text.split("\n") if l.startswith("network/ "))
        text = text.replace(network_line + "\n", "")
        text = text.replace("tweaks/ ", "tweaks/ network/ ", 1)
        with open(doc, "w", encoding="utf-8") as f:
            f.write(text)
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("of its sibling network/", result.stderr)


if __name__ == "__main__":
    unittest.main()
